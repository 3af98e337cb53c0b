#pragma once
// The API oracle (script-api.tsv beside this file), read once per process.

#include <string>
#include <vector>

namespace scriptapi {

struct Arg {
    std::string name;
    std::string word;
    std::string defaultValue;
    bool optional = false;
};

struct Row {
    std::string table;
    std::string cls;
    int classPos = 0; // 0 for the global classes
    std::string base; // "" for none
    int rowPos = 0;   // 0 for an extra method
    std::string name;
    std::string kind;
    std::vector<std::vector<Arg>> overloads; // at least one (possibly empty)
    std::string result;
    std::string family;

    bool isStatic() const { return kind == "static"; }
    bool isNew() const { return kind == "new"; }
    bool overloaded() const { return overloads.size() > 1; }
    // Counts of arguments after argument 1 that some overload accepts.
    int minCount() const;
    int maxCount() const;
    bool accepts(int count) const;
    // The texts of the generated binding layer.
    std::string signature() const;
    std::string binding() const;
    // How a script calls it on the registered class: "cc.ByteArray:getLen".
    std::string callee() const;
};

// Every row, in file order.
const std::vector<Row>& rows();
// The generated rows of one class (extras excluded), in registration order.
std::vector<const Row*> classRows(const std::string& cls);
// The generated class names by class position (index 0 = position 1).
std::vector<std::string> classOrder();
// The base of a generated class ("" for none).
std::string classBase(const std::string& cls);

} // namespace scriptapi
