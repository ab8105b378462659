#pragma once

#include <QString>

// Where the score catalogue, downloads, tips and search pages live: TABVORA_SERVER when set, else
// "url" in section "server" of config.ini in the program folder, else the maker's own address.
// Without a trailing slash, so that paths are appended as "/gtso/...".
QString serverAddress();
// The web search's engine identifier: "search_id" in section "server"; empty unless set.
QString webSearchId();

constexpr const char *makerServerAddress = "https://www.fretmoor.example";
