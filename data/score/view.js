'use strict';
// The score page: one alphaTab view over the file its window hands in. The window drives the page
// through window.tabvora; what the window shows (song, tracks, player position, errors) goes back
// through the channel's object "view". Everything the page loads comes from the program's own files.
(function () {
    const messageBox = document.getElementById('message');
    const scoreBox = document.getElementById('score');
    const assets = new URL('alphatab/', document.baseURI).href;

    let api = null;
    let score = null;
    let renderedBars = 0;
    // Drawings on the page as the window heard the score was shown.
    let drawnWhenTold = 0;
    let playing = false;
    let playerReady = false;
    let shownSecond = -1;
    let shownBar = -1;
    let failure = '';
    // The window's A-B loop, kept over a click on the score, which moves the player and drops any range.
    let loop = {fromBar: 1, toBar: 1, on: false};

    // Calls to the window wait until the channel is up.
    let view = null;
    const waiting = [];
    function tell(name, ...args) {
        if (view)
            view[name](...args);
        else
            waiting.push([name, args]);
    }
    if (typeof QWebChannel !== 'undefined' && typeof qt !== 'undefined') {
        new QWebChannel(qt.webChannelTransport, channel => {
            view = channel.objects.view;
            for (const [name, args] of waiting.splice(0))
                view[name](...args);
        });
    }

    function showMessage(text, isError) {
        messageBox.textContent = text;
        messageBox.className = isError ? 'error' : '';
        messageBox.hidden = false;
        scoreBox.hidden = Boolean(isError);
    }

    function fail(reason) {
        failure = reason;
        showMessage(reason, true);
        tell('failed', reason);
    }

    // What went wrong, in words a player understands; the library's own text follows for support.
    function reasonOf(error) {
        const detail = error && error.message ? '\n\n（' + error.message + '）' : '';
        const text = String(error && (error.message || error)).toLowerCase();
        if (text.includes('importer') || text.includes('format') || text.includes('unsupported') ||
            (error && error.type === alphaTab.AlphaTabErrorType.Format))
            return '无法打开这份曲谱：它不是能识别的 Guitar Pro（.gp3、.gp4、.gp5、.gpx、.gp）或 MusicXML ' +
                   '曲谱，或者文件已经损坏。' + detail;
        return '显示曲谱时出错，曲谱可能已经损坏。' + detail;
    }

    function barAt(tick) {
        if (!score || score.masterBars.length === 0)
            return 0;
        let low = 0;
        let high = score.masterBars.length - 1;
        while (low < high) {
            const middle = (low + high + 1) >> 1;
            if (score.masterBars[middle].start <= tick)
                low = middle;
            else
                high = middle - 1;
        }
        return low + 1;
    }

    function countRenderedBars() {
        const lookup = api.renderer.boundsLookup;
        if (!lookup)
            return 0;
        return lookup.staffSystems.reduce((count, system) => count + system.bars.length, 0);
    }

    function createApi() {
        api = new alphaTab.AlphaTabApi(scoreBox, {
            // Drawn in the page itself: a drawing worker would load and compile alphaTab a second time
            // before the first bar, which costs more than it saves for a score of a few hundred bars.
            core: {fontDirectory: assets + 'font/', logLevel: 'warning', useWorkers: false},
            display: {layoutMode: alphaTab.LayoutMode.Page, staveProfile: alphaTab.StaveProfile.Default},
            player: {
                // Started once the first page is drawn (see tellRendered).
                playerMode: alphaTab.PlayerMode.Disabled,
                soundFont: assets + 'soundfont/sonivox.sf2',
                enableCursor: true,
                enableUserInteraction: true,
                scrollElement: 'html,body',
            },
        });
        // alphaTab makes a song's MIDI as it loads it, even with the player off, and twice over: that
        // comes before the first bar is drawn. It is made once here, and only when the player is on
        // (the player makes it itself as it starts).
        const makeMidi = api.loadMidiForScore.bind(api);
        let midiMadeFor = null;
        api.loadMidiForScore = () => {
            if (api.settings.player.playerMode === alphaTab.PlayerMode.Disabled || midiMadeFor === api.score)
                return;
            midiMadeFor = api.score;
            // Only a second call in the same turn is the same work: a later one follows changed settings.
            queueMicrotask(() => {
                midiMadeFor = null;
            });
            makeMidi();
        };
        api.scoreLoaded.on(loaded => {
            score = loaded;
            tell('scoreLoaded', {
                title: loaded.title || '',
                artist: loaded.artist || '',
                album: loaded.album || '',
                tracks: loaded.tracks.map(track => track.name || ''),
                bars: loaded.masterBars.length,
            });
        });
        // The score is laid out whole first; the parts on screen are drawn after that, as they come
        // into sight. The window hears of it once both are done: the first page is then on screen.
        let laidOut = false;
        let drawn = false;
        let told = false;
        let lateDrawing = 0;
        function tellRendered() {
            if (told)
                return;
            told = true;
            window.clearTimeout(lateDrawing);
            // Started only now: its worker and sound font would compete with the drawing for the processor.
            if (api.settings.player.playerMode === alphaTab.PlayerMode.Disabled) {
                api.settings.player.playerMode = alphaTab.PlayerMode.EnabledSynthesizer;
                api.updateSettings();
            }
            renderedBars = countRenderedBars();
            drawnWhenTold = scoreBox.querySelectorAll('svg').length;
            tell('rendered', renderedBars);
        }
        api.renderStarted.on(() => {
            if (!failure)
                messageBox.hidden = true;
            laidOut = drawn = told = false;
        });
        api.renderer.partialRenderFinished.on(() => {
            drawn = true;
            if (laidOut)
                tellRendered();
        });
        api.postRenderFinished.on(() => {
            laidOut = true;
            if (drawn)
                tellRendered();
            else
                // Nothing in sight to draw (a view out of sight): the layout is all there is.
                lateDrawing = window.setTimeout(tellRendered, 1000);
        });
        api.error.on(error => fail(reasonOf(error)));
        api.beatMouseUp.on(() => {
            if (loop.on)
                window.tabvora.setLoop(loop.fromBar, loop.toBar, true);
        });
        api.playerReady.on(() => {
            playerReady = true;
            tell('playerReady');
        });
        api.playerStateChanged.on(event => {
            playing = event.state === alphaTab.synth.PlayerState.Playing;
            tell('playerState', playing);
        });
        api.playerPositionChanged.on(event => {
            // The window hears of a new second or a new bar, not of every block of sound.
            const second = Math.floor(event.currentTime / 1000);
            const bar = barAt(event.currentTick);
            if (second === shownSecond && bar === shownBar)
                return;
            shownSecond = second;
            shownBar = bar;
            tell('position', event.currentTime, event.endTime, bar);
        });
    }

    function rerender() {
        api.updateSettings();
        api.render();
    }

    window.tabvora = {
        // The file as the program's own address serves it.
        open(address) {
            const request = new XMLHttpRequest();
            request.open('GET', address);
            request.responseType = 'arraybuffer';
            request.onload = () => {
                if (request.status !== 200 && request.status !== 0) {
                    fail('无法读取曲谱文件。');
                    return;
                }
                // alphaTab could not start: the page says why already.
                if (!api)
                    return;
                try {
                    // Another file in the same view: the player follows the new song.
                    failure = '';
                    renderedBars = 0;
                    scoreBox.hidden = false;
                    // Refused at once when no reader knows the file; the error event may have said so already.
                    if (!api.load(new Uint8Array(request.response), [0]) && !failure)
                        fail(reasonOf({type: alphaTab.AlphaTabErrorType.Format}));
                } catch (error) {
                    fail(reasonOf(error));
                }
            };
            request.onerror = () => fail('无法读取曲谱文件。');
            request.send();
        },
        showMessage(text) {
            fail(text);
        },
        showTracks(indexes) {
            if (!score)
                return;
            const tracks = indexes.map(index => score.tracks[index]).filter(Boolean);
            if (tracks.length > 0)
                api.renderTracks(tracks);
        },
        // 'tab', 'score' or 'both'.
        setStaves(kind) {
            const profiles = {
                tab: alphaTab.StaveProfile.Tab,
                score: alphaTab.StaveProfile.Score,
                both: alphaTab.StaveProfile.ScoreTab,
            };
            api.settings.display.staveProfile = profiles[kind] ?? alphaTab.StaveProfile.Default;
            rerender();
        },
        setZoom(percent) {
            api.settings.display.scale = percent / 100;
            rerender();
        },
        // 'page' or 'horizontal'.
        setLayout(kind) {
            api.settings.display.layoutMode =
                kind === 'horizontal' ? alphaTab.LayoutMode.Horizontal : alphaTab.LayoutMode.Page;
            rerender();
        },
        playPause() {
            if (api && playerReady)
                api.playPause();
        },
        stop() {
            if (api && playerReady)
                api.stop();
        },
        setSpeed(percent) {
            api.playbackSpeed = percent / 100;
        },
        // Bars counted from 1; the range is played again and again while on.
        setLoop(fromBar, toBar, on) {
            loop = {fromBar, toBar, on};
            if (!score || !on) {
                api.playbackRange = null;
                api.isLooping = false;
                return;
            }
            const last = score.masterBars.length;
            const first = Math.min(Math.max(1, Math.min(fromBar, toBar)), last);
            const end = Math.min(Math.max(1, Math.max(fromBar, toBar)), last);
            const endBar = score.masterBars[end - 1];
            const range = new alphaTab.synth.PlaybackRange();
            range.startTick = score.masterBars[first - 1].start;
            range.endTick = endBar.start + endBar.calculateDuration();
            api.playbackRange = range;
            api.isLooping = true;
            if (api.tickPosition < range.startTick || api.tickPosition >= range.endTick)
                api.tickPosition = range.startTick;
        },
        setCountIn(on) {
            api.countInVolume = on ? 1 : 0;
        },
        setMetronome(percent) {
            api.metronomeVolume = percent / 100;
        },
        // Where a bar starts, as the player counts.
        startAtBar(bar) {
            if (score && bar >= 1 && bar <= score.masterBars.length)
                api.tickPosition = score.masterBars[bar - 1].start;
        },
        // What the page shows, for the window's own checks and the tests.
        state() {
            return {
                bars: renderedBars,
                drawnWhenTold: drawnWhenTold,
                tracks: score ? score.tracks.map(track => track.name || '') : [],
                shown: api ? api.tracks.map(track => track.index) : [],
                message: messageBox.hidden ? '' : messageBox.textContent,
                playing: playing,
                playerReady: playerReady,
                tick: api ? api.tickPosition : 0,
                bar: api ? barAt(api.tickPosition) : 0,
                speed: api ? api.playbackSpeed : 1,
                looping: api ? api.isLooping : false,
                range: api && api.playbackRange ? [api.playbackRange.startTick, api.playbackRange.endTick] : [],
                countIn: api ? api.countInVolume : 0,
                metronome: api ? api.metronomeVolume : 0,
                scale: api ? api.settings.display.scale : 1,
                layout: api ? api.settings.display.layoutMode : 0,
                staves: api ? api.settings.display.staveProfile : 0,
            };
        },
        // The loaded song as a Guitar Pro 7 file, in base64.
        exportGp7() {
            const bytes = new alphaTab.exporter.Gp7Exporter().export(score, api.settings);
            let text = '';
            for (let at = 0; at < bytes.length; at += 0x8000)
                text += String.fromCharCode.apply(null, bytes.subarray(at, at + 0x8000));
            return btoa(text);
        },
    };
    // Made before any file comes, so its font loads while the window reads the file.
    try {
        createApi();
    } catch (error) {
        fail(reasonOf(error));
    }
    tell('pageReady');
})();
