#pragma once

#include <QString>

// Where the score catalogue, downloads, tips and search pages live: TABVORA_SERVER when set, else
// "url" in section "server" of config.ini in the program folder, else the maker's own address.
// Without a trailing slash, so that paths are appended as "/gtso/...".
QString serverAddress();
// Where a catalogue entry's file is fetched: the server's "/gtso/" folder and the entry's address as
// stored, with spaces and other characters a URL cannot hold percent-encoded (escapes already in
// the stored address are kept).
QString scoreDownloadAddress(const QString &storedAddress);
// The picture area's hint: the community site's name and address for the maker's server, else the
// server the scores come from.
QString pictureAreaHint();
// The web search's engine identifier: "search_id" in section "server"; empty unless set.
QString webSearchId();

constexpr const char *makerServerAddress = "https://www.fretmoor.example";
