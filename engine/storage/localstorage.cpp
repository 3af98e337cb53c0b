/*
 * Keeps text pairs in one SQLite table through a single shared connection and four statements
 * compiled once at opening. localStorageInit has to succeed first: it opens the database, creates
 * the table and prepares the statements, and a failure at any of these steps closes everything
 * again, so the store is either fully usable or shut. The item functions check that state, bind
 * their statement, step it and reset it for the next call. Failures are logged, and only the
 * getter returns an outcome.
 */
#include "storage/localstorage.h"

#include <sqlite3.h>

#include "base/log.h"

namespace {

// The open store and its prepared statements; keys and values are always
// bound as parameters, never written into SQL text.
struct Store {
    sqlite3* db = nullptr;
    std::string path;
    sqlite3_stmt* setItem = nullptr;
    sqlite3_stmt* getItem = nullptr;
    sqlite3_stmt* removeItem = nullptr;
    sqlite3_stmt* clear = nullptr;

    // Also cleans up a half-opened store, since finalizing a null statement does nothing. The
    // statements go first because sqlite3_close refuses to close a connection that still has
    // unfinalized ones.
    void close()
    {
        for (sqlite3_stmt** stmt : {&setItem, &getItem, &removeItem, &clear}) {
            sqlite3_finalize(*stmt);
            *stmt = nullptr;
        }
        if (db) sqlite3_close(db);
        db = nullptr;
        path.clear();
    }
};

// All functions here share this one instance, and its db pointer alone tells whether the store is
// open.
Store& store()
{
    static Store instance;
    return instance;
}

bool prepare(sqlite3* db, const char* sql, sqlite3_stmt** stmt)
{
    if (sqlite3_prepare_v2(db, sql, -1, stmt, nullptr) == SQLITE_OK) return true;
    cocos2d::log("localStorageInit: cannot prepare \"%s\": %s", sql, sqlite3_errmsg(db));
    return false;
}

// Runs a statement that returns no rows, then makes it ready for the next use.
bool runOnce(sqlite3_stmt* stmt, const char* caller)
{
    int rc = sqlite3_step(stmt);
    bool ok = rc == SQLITE_DONE;
    // The message is read before the reset, because later calls on the connection may replace its
    // last error.
    if (!ok) cocos2d::log("%s: sqlite error: %s", caller, sqlite3_errmsg(store().db));
    // SQLite rejects new bindings on a stepped statement until it is reset. Clearing then frees
    // the bound copies.
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    return ok;
}

bool bindText(sqlite3_stmt* stmt, int index, const std::string& text)
{
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the string need not outlive this call.
    // Parameter indexes start at 1.
    return sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT)
           == SQLITE_OK;
}

bool isOpen(const char* caller)
{
    if (store().db) return true;
    cocos2d::log("%s: the local storage is not open", caller);
    return false;
}

} // namespace

void localStorageInit(const std::string& fullpath)
{
    Store& s = store();
    if (s.db) {
        if (fullpath != s.path) {
            cocos2d::log("localStorageInit: already open on \"%s\", \"%s\" ignored", s.path.c_str(),
                         fullpath.c_str());
        }
        return;
    }
    std::string file = fullpath.empty() ? ":memory:" : fullpath;
    // SQLite normally returns a handle even when opening fails, to carry the error message, and
    // that handle must still be closed. A null one means it could not be allocated.
    if (sqlite3_open(file.c_str(), &s.db) != SQLITE_OK) {
        cocos2d::log("localStorageInit: cannot open \"%s\": %s", file.c_str(),
                     s.db ? sqlite3_errmsg(s.db) : "out of memory");
        s.close();
        return;
    }
    char* error = nullptr;
    // The primary key is what lets INSERT OR REPLACE overwrite an existing key instead of adding a
    // second row.
    if (sqlite3_exec(s.db, "CREATE TABLE IF NOT EXISTS data(key TEXT PRIMARY KEY, value TEXT)", nullptr,
                     nullptr, &error)
        != SQLITE_OK) {
        cocos2d::log("localStorageInit: cannot create the table in \"%s\": %s", file.c_str(),
                     error ? error : "unknown error");
        sqlite3_free(error);
        s.close();
        return;
    }
    if (!prepare(s.db, "INSERT OR REPLACE INTO data (key, value) VALUES (?, ?)", &s.setItem)
        || !prepare(s.db, "SELECT value FROM data WHERE key = ?", &s.getItem)
        || !prepare(s.db, "DELETE FROM data WHERE key = ?", &s.removeItem)
        || !prepare(s.db, "DELETE FROM data", &s.clear)) {
        s.close();
        return;
    }
    s.path = fullpath;
}

void localStorageFree() { store().close(); }

void localStorageSetItem(const std::string& key, const std::string& value)
{
    if (!isOpen("localStorageSetItem")) return;
    sqlite3_stmt* stmt = store().setItem;
    if (!bindText(stmt, 1, key) || !bindText(stmt, 2, value)) {
        cocos2d::log("localStorageSetItem: cannot bind: %s", sqlite3_errmsg(store().db));
        // The key may already be bound when the value fails, so both are dropped before the
        // statement is used again.
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        return;
    }
    runOnce(stmt, "localStorageSetItem");
}

bool localStorageGetItem(const std::string& key, std::string* outItem)
{
    // Cleared before any check, so every failing path leaves an empty string.
    if (outItem) outItem->clear();
    if (!isOpen("localStorageGetItem")) return false;
    sqlite3_stmt* stmt = store().getItem;
    bool found = false;
    if (bindText(stmt, 1, key)) {
        int rc = sqlite3_step(stmt);
        // A row counts as found even when its value is empty, so the return value, not the text,
        // tells a stored "" from a missing key.
        if (rc == SQLITE_ROW) {
            found = true;
            // The pointer belongs to SQLite and is valid only until the statement is stepped or
            // reset, so the copy comes before the reset below. It is null for a zero-length value.
            const void* text = sqlite3_column_blob(stmt, 0);
            int size = sqlite3_column_bytes(stmt, 0);
            if (outItem && text && size > 0) outItem->assign(static_cast<const char*>(text), static_cast<size_t>(size));
        } else if (rc != SQLITE_DONE) {
            cocos2d::log("localStorageGetItem: sqlite error: %s", sqlite3_errmsg(store().db));
        }
    } else {
        cocos2d::log("localStorageGetItem: cannot bind: %s", sqlite3_errmsg(store().db));
    }
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    return found;
}

void localStorageRemoveItem(const std::string& key)
{
    if (!isOpen("localStorageRemoveItem")) return;
    sqlite3_stmt* stmt = store().removeItem;
    if (!bindText(stmt, 1, key)) {
        cocos2d::log("localStorageRemoveItem: cannot bind: %s", sqlite3_errmsg(store().db));
        sqlite3_reset(stmt);
        return;
    }
    runOnce(stmt, "localStorageRemoveItem");
}

void localStorageClear()
{
    if (!isOpen("localStorageClear")) return;
    // Deletes the rows but keeps the table, so the prepared statements stay usable.
    runOnce(store().clear, "localStorageClear");
}
