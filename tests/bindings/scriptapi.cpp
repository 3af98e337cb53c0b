/*
 * Loads the table in script-api.tsv into Row objects and answers questions about them: how many
 * arguments a function takes, how its call and its native binding are spelled, and how classes are
 * ordered and derived. The file is parsed on the first call of rows(), and the class queries all
 * search that one list. A line with the wrong number of columns fails the running test and is
 * skipped.
 */
#include "scriptapi.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

namespace scriptapi {

namespace {

// getline reports no empty piece after a final separator, so it is added by hand: "a," gives "a"
// and "". Without it a line whose last column is empty would miscount. An empty text gives no
// pieces.
std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> out;
    std::string piece;
    std::istringstream in(text);
    while (std::getline(in, piece, separator)) out.push_back(piece);
    if (!text.empty() && text.back() == separator) out.emplace_back();
    return out;
}

// Parses items of the form name:word=default. "x:int=5" gives name x, word int and an optional
// argument with default 5. Without a colon the whole item is the name and also supplies the word.
// A comma inside a default would split the item.
std::vector<Arg> parseOverload(const std::string& text)
{
    std::vector<Arg> args;
    if (text.empty()) return args;
    for (const std::string& item : split(text, ',')) {
        Arg a;
        const auto colon = item.find(':');
        a.name = item.substr(0, colon);
        std::string word = colon == std::string::npos ? item : item.substr(colon + 1);
        const auto eq = word.find('=');
        if (eq != std::string::npos) {
            a.optional = true;
            a.defaultValue = word.substr(eq + 1);
            word = word.substr(0, eq);
        }
        a.word = word;
        args.push_back(a);
    }
    return args;
}

std::vector<Row> load()
{
    std::vector<Row> out;
    std::ifstream in(std::string(QUENMAR_SOURCE_DIR) + "/tests/bindings/script-api.tsv");
    EXPECT_TRUE(in.good()) << "script-api.tsv missing";
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        const std::vector<std::string> f = split(line, '\t');
        if (f.size() != 10) {
            ADD_FAILURE() << "script-api.tsv: not 10 columns: " << line;
            continue;
        }
        Row r;
        r.table = f[0];
        r.cls = f[1];
        // "-" stands for no position and becomes 0, as "+" does for rowPos. Other text must start
        // with a number, or stoi throws and the load ends.
        r.classPos = f[2] == "-" ? 0 : std::stoi(f[2]);
        r.base = f[3] == "none" ? "" : f[3];
        r.rowPos = f[4] == "+" ? 0 : std::stoi(f[4]);
        r.name = f[5];
        r.kind = f[6];
        for (const std::string& o : split(f[7] == "-" ? "" : f[7], '|')) r.overloads.push_back(parseOverload(o));
        // "-" or an empty column means a call without arguments. It still needs one empty
        // overload, otherwise minCount would return -1 and accepts(0) would be false.
        if (r.overloads.empty()) r.overloads.emplace_back();
        r.result = f[8];
        r.family = f[9];
        out.push_back(std::move(r));
    }
    return out;
}

} // namespace

int Row::minCount() const
{
    int best = -1;
    for (const auto& o : overloads) {
        int n = static_cast<int>(std::count_if(o.begin(), o.end(), [](const Arg& a) { return !a.optional; }));
        if (best < 0 || n < best) best = n;
    }
    return best;
}

int Row::maxCount() const
{
    int best = 0;
    for (const auto& o : overloads) best = std::max(best, static_cast<int>(o.size()));
    return best;
}

// Tests the overloads one by one, not the span from minCount to maxCount: with overloads of
// exactly 1 and 3 arguments, 2 is refused.
bool Row::accepts(int count) const
{
    for (const auto& o : overloads) {
        int required = static_cast<int>(std::count_if(o.begin(), o.end(), [](const Arg& a) { return !a.optional; }));
        if (count >= required && count <= static_cast<int>(o.size())) return true;
    }
    return false;
}

std::string Row::signature() const { return cls + ":" + (isNew() ? cls : name); }

std::string Row::binding() const { return "lua_cocos2dx_orvane_" + cls + "_" + (isNew() ? "constructor" : name); }

// Constructors are called with a dot and methods with a colon, and only classes in table cc get
// the prefix.
std::string Row::callee() const
{
    const std::string owner = table == "cc" ? "cc." + cls : cls;
    return isNew() ? owner + ".new" : owner + ":" + name;
}

const std::vector<Row>& rows()
{
    static const std::vector<Row> all = load();
    return all;
}

// The pointers refer to the static list in rows(), which is not changed after loading, so callers
// may keep them. Rows marked "+" have position 0 and are left out.
std::vector<const Row*> classRows(const std::string& cls)
{
    std::vector<const Row*> out;
    for (const Row& r : rows()) {
        if (r.cls == cls && r.rowPos > 0 && r.table == "cc") out.push_back(&r);
    }
    return out;
}

// The map sorts by class position and merges the rows of a class. If two classes share a position,
// the later row wins.
std::vector<std::string> classOrder()
{
    std::map<int, std::string> byPos;
    for (const Row& r : rows()) {
        if (r.classPos > 0) byPos[r.classPos] = r.cls;
    }
    std::vector<std::string> out;
    for (auto& [pos, name] : byPos) out.push_back(name);
    return out;
}

// The first row of the class decides. An empty result means either no base or an unknown class.
std::string classBase(const std::string& cls)
{
    for (const Row& r : rows()) {
        if (r.cls == cls) return r.base;
    }
    return "";
}

} // namespace scriptapi
