#pragma once
// The engine's key-value store: one SQLite file of text keys and values.
// Global functions, as in this engine family. Main thread only.

#include <string>

// Opens (creating when needed) the store file; "" keeps the store in memory.
// Ignored while a store is already open.
void localStorageInit(const std::string& fullpath = "");
// Closes the store; later calls find nothing until the next localStorageInit.
void localStorageFree();
void localStorageSetItem(const std::string& key, const std::string& value);
// True and the value in *outItem when the key is stored; false and "" otherwise.
bool localStorageGetItem(const std::string& key, std::string* outItem);
void localStorageRemoveItem(const std::string& key);
void localStorageClear();
