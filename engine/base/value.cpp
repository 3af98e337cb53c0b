#include "base/value.h"

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>

#include "base/log.h"

namespace cocos2d {

const Value Value::Null;

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The leading integer of a text (blanks, sign, digits), saturated at the
// int64 range; 0 when the text does not start with one.
int64_t leadingInteger(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && isSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Accumulate as a negative number so that INT64_MIN fits.
    int64_t value = 0;
    bool saturated = false;
    for (; i < text.size() && isDigit(text[i]); ++i) {
        int digit = text[i] - '0';
        if (value < (std::numeric_limits<int64_t>::min() + digit) / 10) {
            saturated = true;
            continue;
        }
        value = value * 10 - digit;
    }
    if (saturated) return negative ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    if (negative) return value;
    return value == std::numeric_limits<int64_t>::min() ? std::numeric_limits<int64_t>::max() : -value;
}

// The leading decimal number of a text (blanks, sign, digits, fraction,
// exponent); hexadecimal, "inf" and "nan" are not decimal numbers and give 0.
double leadingDecimal(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && isSpace(text[i])) ++i;
    size_t start = i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    size_t digits = 0;
    while (i < text.size() && isDigit(text[i])) { ++i; ++digits; }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && isDigit(text[i])) { ++i; ++digits; }
    }
    if (digits == 0) return 0.0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
        if (j < text.size() && isDigit(text[j])) {
            while (j < text.size() && isDigit(text[j])) ++j;
            i = j;
        }
    }
    // The scan above fixed the form, so a "C" locale reading cannot stray
    // (the process locale could use a decimal comma).
    static locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    std::string number = text.substr(start, i - start);
    return strtod_l(number.c_str(), nullptr, cLocale);
}

template <class T>
T saturate(double d)
{
    if (std::isnan(d)) return 0;
    constexpr T lo = std::numeric_limits<T>::min();
    constexpr T hi = std::numeric_limits<T>::max();
    if (d <= static_cast<double>(lo)) return lo;
    if (d >= static_cast<double>(hi)) return hi;
    return static_cast<T>(d);
}

template <class T>
T saturate(int64_t v)
{
    constexpr T lo = std::numeric_limits<T>::min();
    constexpr T hi = std::numeric_limits<T>::max();
    if (v < static_cast<int64_t>(lo)) return lo;
    if (static_cast<uint64_t>(v) > static_cast<uint64_t>(hi) && v > 0) return hi;
    return static_cast<T>(v);
}

template <class F>
std::string formatFloating(F v)
{
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
    if (v == 0) return "0";
    char buf[512];
    std::to_chars_result r;
    // Whole numbers print without a fraction while every integer is exact;
    // beyond 2^53 the shortest form that reads back the same is used.
    if (std::trunc(v) == v && std::fabs(static_cast<double>(v)) < 9007199254740992.0) {
        r = std::to_chars(buf, buf + sizeof(buf), v, std::chars_format::fixed);
    } else {
        r = std::to_chars(buf, buf + sizeof(buf), v);
    }
    if (r.ec != std::errc()) return "0";
    return std::string(buf, r.ptr);
}

void indent(std::string& out, int depth) { out.append(static_cast<size_t>(depth), '\t'); }

void describe(const Value& v, int depth, std::string& out);

void describeVector(const ValueVector& vec, int depth, std::string& out)
{
    out += "[\n";
    for (const auto& item : vec) {
        indent(out, depth + 1);
        describe(item, depth + 1, out);
        out += "\n";
    }
    indent(out, depth);
    out += "]";
}

template <class Map>
void describeMap(const Map& map, int depth, std::string& out)
{
    using Key = typename Map::key_type;
    std::vector<Key> keys;
    keys.reserve(map.size());
    for (const auto& entry : map) keys.push_back(entry.first);
    std::sort(keys.begin(), keys.end());
    out += "{\n";
    for (const auto& key : keys) {
        indent(out, depth + 1);
        if constexpr (std::is_same<Key, std::string>::value) {
            out += key;
        } else {
            out += std::to_string(key);
        }
        out += ": ";
        describe(map.at(key), depth + 1, out);
        out += "\n";
    }
    indent(out, depth);
    out += "}";
}

void describe(const Value& v, int depth, std::string& out)
{
    switch (v.getType()) {
    case Value::Type::NONE: out += "null"; break;
    case Value::Type::BOOLEAN: out += v.asBool() ? "true" : "false"; break;
    case Value::Type::VECTOR: describeVector(v.asValueVector(), depth, out); break;
    case Value::Type::MAP: describeMap(v.asValueMap(), depth, out); break;
    case Value::Type::INT_KEY_MAP: describeMap(v.asIntKeyMap(), depth, out); break;
    default: out += v.asString(); break;
    }
}

} // namespace

Value::Value() : _type(Type::NONE) { _field.int64Val = 0; }
Value::Value(unsigned char v) : Value() { *this = v; }
Value::Value(int v) : Value() { *this = v; }
Value::Value(unsigned int v) : Value() { *this = v; }
Value::Value(int64_t v) : Value() { *this = v; }
Value::Value(float v) : Value() { *this = v; }
Value::Value(double v) : Value() { *this = v; }
Value::Value(bool v) : Value() { *this = v; }
Value::Value(const char* v) : Value() { *this = v; }
Value::Value(const std::string& v) : Value() { *this = v; }
Value::Value(std::string&& v) : Value() { *this = std::move(v); }
Value::Value(const ValueVector& v) : Value() { *this = v; }
Value::Value(ValueVector&& v) : Value() { *this = std::move(v); }
Value::Value(const ValueMap& v) : Value() { *this = v; }
Value::Value(ValueMap&& v) : Value() { *this = std::move(v); }
Value::Value(const ValueMapIntKey& v) : Value() { *this = v; }
Value::Value(ValueMapIntKey&& v) : Value() { *this = std::move(v); }

Value::Value(const Value& other) : Value() { copyFrom(other); }
Value::Value(Value&& other) noexcept : Value() { moveFrom(other); }
Value::~Value() = default;

Value& Value::operator=(const Value& other)
{
    if (this != &other) copyFrom(other);
    return *this;
}

Value& Value::operator=(Value&& other) noexcept
{
    if (this != &other) moveFrom(other);
    return *this;
}

void Value::reset(Type type)
{
    _string.reset();
    _vector.reset();
    _map.reset();
    _intKeyMap.reset();
    _field.int64Val = 0;
    _type = type;
}

void Value::clear() { reset(Type::NONE); }

void Value::copyFrom(const Value& other)
{
    // Copy first: other may live inside one of our own containers.
    Value copy;
    copy._type = other._type;
    copy._field = other._field;
    if (other._string) copy._string = std::make_unique<std::string>(*other._string);
    if (other._vector) copy._vector = std::make_unique<ValueVector>(*other._vector);
    if (other._map) copy._map = std::make_unique<ValueMap>(*other._map);
    if (other._intKeyMap) copy._intKeyMap = std::make_unique<ValueMapIntKey>(*other._intKeyMap);
    moveFrom(copy);
}

void Value::moveFrom(Value& other) noexcept
{
    Value taken;
    taken._type = other._type;
    taken._field = other._field;
    taken._string = std::move(other._string);
    taken._vector = std::move(other._vector);
    taken._map = std::move(other._map);
    taken._intKeyMap = std::move(other._intKeyMap);
    other.reset(Type::NONE);
    // Swap in, then let `taken` drop what this value held before.
    std::swap(_type, taken._type);
    std::swap(_field, taken._field);
    _string.swap(taken._string);
    _vector.swap(taken._vector);
    _map.swap(taken._map);
    _intKeyMap.swap(taken._intKeyMap);
}

Value& Value::operator=(unsigned char v) { reset(Type::BYTE); _field.byteVal = v; return *this; }
Value& Value::operator=(int v) { reset(Type::INTEGER); _field.intVal = v; return *this; }
Value& Value::operator=(unsigned int v) { reset(Type::UNSIGNED); _field.unsignedVal = v; return *this; }
Value& Value::operator=(int64_t v) { reset(Type::INT64); _field.int64Val = v; return *this; }
Value& Value::operator=(float v) { reset(Type::FLOAT); _field.floatVal = v; return *this; }
Value& Value::operator=(double v) { reset(Type::DOUBLE); _field.doubleVal = v; return *this; }
Value& Value::operator=(bool v) { reset(Type::BOOLEAN); _field.boolVal = v; return *this; }
Value& Value::operator=(const char* v) { return *this = std::string(v ? v : ""); }
Value& Value::operator=(const std::string& v) { return *this = std::string(v); }

Value& Value::operator=(std::string&& v)
{
    auto s = std::make_unique<std::string>(std::move(v));
    reset(Type::STRING);
    _string = std::move(s);
    return *this;
}

Value& Value::operator=(const ValueVector& v) { return *this = ValueVector(v); }

Value& Value::operator=(ValueVector&& v)
{
    auto vec = std::make_unique<ValueVector>(std::move(v));
    reset(Type::VECTOR);
    _vector = std::move(vec);
    return *this;
}

Value& Value::operator=(const ValueMap& v) { return *this = ValueMap(v); }

Value& Value::operator=(ValueMap&& v)
{
    auto map = std::make_unique<ValueMap>(std::move(v));
    reset(Type::MAP);
    _map = std::move(map);
    return *this;
}

Value& Value::operator=(const ValueMapIntKey& v) { return *this = ValueMapIntKey(v); }

Value& Value::operator=(ValueMapIntKey&& v)
{
    auto map = std::make_unique<ValueMapIntKey>(std::move(v));
    reset(Type::INT_KEY_MAP);
    _intKeyMap = std::move(map);
    return *this;
}

bool Value::operator==(const Value& other) const
{
    if (this == &other) return true;
    if (_type != other._type) return false;
    switch (_type) {
    case Type::NONE: return true;
    case Type::BYTE: return _field.byteVal == other._field.byteVal;
    case Type::INTEGER: return _field.intVal == other._field.intVal;
    case Type::UNSIGNED: return _field.unsignedVal == other._field.unsignedVal;
    case Type::INT64: return _field.int64Val == other._field.int64Val;
    case Type::FLOAT: return _field.floatVal == other._field.floatVal;
    case Type::DOUBLE: return _field.doubleVal == other._field.doubleVal;
    case Type::BOOLEAN: return _field.boolVal == other._field.boolVal;
    case Type::STRING: return *_string == *other._string;
    case Type::VECTOR: return *_vector == *other._vector;
    case Type::MAP: return *_map == *other._map;
    case Type::INT_KEY_MAP: return *_intKeyMap == *other._intKeyMap;
    }
    return false;
}

int64_t Value::asInt64() const
{
    switch (_type) {
    case Type::BYTE: return _field.byteVal;
    case Type::INTEGER: return _field.intVal;
    case Type::UNSIGNED: return _field.unsignedVal;
    case Type::INT64: return _field.int64Val;
    case Type::FLOAT: return saturate<int64_t>(static_cast<double>(_field.floatVal));
    case Type::DOUBLE: return saturate<int64_t>(_field.doubleVal);
    case Type::BOOLEAN: return _field.boolVal ? 1 : 0;
    case Type::STRING: return leadingInteger(*_string);
    default: return 0;
    }
}

int Value::asInt() const
{
    switch (_type) {
    case Type::BYTE: return _field.byteVal;
    case Type::INTEGER: return _field.intVal;
    // Same-width integers keep their bits, as colours stored either way rely on.
    case Type::UNSIGNED: return static_cast<int>(_field.unsignedVal);
    case Type::INT64: return saturate<int>(_field.int64Val);
    case Type::FLOAT: return saturate<int>(static_cast<double>(_field.floatVal));
    case Type::DOUBLE: return saturate<int>(_field.doubleVal);
    case Type::BOOLEAN: return _field.boolVal ? 1 : 0;
    case Type::STRING: return saturate<int>(leadingInteger(*_string));
    default: return 0;
    }
}

unsigned int Value::asUnsignedInt() const
{
    switch (_type) {
    case Type::BYTE: return _field.byteVal;
    case Type::INTEGER: return static_cast<unsigned int>(_field.intVal);
    case Type::UNSIGNED: return _field.unsignedVal;
    case Type::INT64: return saturate<unsigned int>(_field.int64Val);
    case Type::FLOAT: return saturate<unsigned int>(static_cast<double>(_field.floatVal));
    case Type::DOUBLE: return saturate<unsigned int>(_field.doubleVal);
    case Type::BOOLEAN: return _field.boolVal ? 1u : 0u;
    case Type::STRING: return saturate<unsigned int>(leadingInteger(*_string));
    default: return 0;
    }
}

unsigned char Value::asByte() const
{
    switch (_type) {
    case Type::BYTE: return _field.byteVal;
    // Integers keep their low byte, as the family does.
    case Type::INTEGER: return static_cast<unsigned char>(_field.intVal);
    case Type::UNSIGNED: return static_cast<unsigned char>(_field.unsignedVal);
    case Type::INT64: return static_cast<unsigned char>(_field.int64Val);
    case Type::FLOAT: return saturate<unsigned char>(static_cast<double>(_field.floatVal));
    case Type::DOUBLE: return saturate<unsigned char>(_field.doubleVal);
    case Type::BOOLEAN: return _field.boolVal ? 1 : 0;
    case Type::STRING: return saturate<unsigned char>(leadingInteger(*_string));
    default: return 0;
    }
}

double Value::asDouble() const
{
    switch (_type) {
    case Type::BYTE: return _field.byteVal;
    case Type::INTEGER: return _field.intVal;
    case Type::UNSIGNED: return _field.unsignedVal;
    case Type::INT64: return static_cast<double>(_field.int64Val);
    case Type::FLOAT: return _field.floatVal;
    case Type::DOUBLE: return _field.doubleVal;
    case Type::BOOLEAN: return _field.boolVal ? 1.0 : 0.0;
    case Type::STRING: return leadingDecimal(*_string);
    default: return 0.0;
    }
}

float Value::asFloat() const
{
    if (_type == Type::FLOAT) return _field.floatVal;
    return static_cast<float>(asDouble());
}

bool Value::asBool() const
{
    switch (_type) {
    case Type::BYTE: return _field.byteVal != 0;
    case Type::INTEGER: return _field.intVal != 0;
    case Type::UNSIGNED: return _field.unsignedVal != 0;
    case Type::INT64: return _field.int64Val != 0;
    case Type::FLOAT: return _field.floatVal != 0.0f;
    case Type::DOUBLE: return _field.doubleVal != 0.0;
    case Type::BOOLEAN: return _field.boolVal;
    // The empty text is what false reads as, so it reads back as false.
    case Type::STRING: return !(_string->empty() || *_string == "0" || *_string == "false");
    default: return false;
    }
}

std::string Value::asString() const
{
    switch (_type) {
    case Type::BYTE: return std::to_string(_field.byteVal);
    case Type::INTEGER: return std::to_string(_field.intVal);
    case Type::UNSIGNED: return std::to_string(_field.unsignedVal);
    case Type::INT64: return std::to_string(_field.int64Val);
    case Type::FLOAT: return formatFloating(_field.floatVal);
    case Type::DOUBLE: return formatFloating(_field.doubleVal);
    case Type::BOOLEAN: return _field.boolVal ? "true" : "";
    case Type::STRING: return *_string;
    default: return "";
    }
}

ValueVector& Value::asValueVector()
{
    if (_type != Type::VECTOR) {
        if (_type != Type::NONE) log("Value::asValueVector: value of type %d is not a vector", static_cast<int>(_type));
        *this = ValueVector();
    }
    return *_vector;
}

const ValueVector& Value::asValueVector() const
{
    static const ValueVector empty;
    return _type == Type::VECTOR ? *_vector : empty;
}

ValueMap& Value::asValueMap()
{
    if (_type != Type::MAP) {
        if (_type != Type::NONE) log("Value::asValueMap: value of type %d is not a map", static_cast<int>(_type));
        *this = ValueMap();
    }
    return *_map;
}

const ValueMap& Value::asValueMap() const
{
    static const ValueMap empty;
    return _type == Type::MAP ? *_map : empty;
}

ValueMapIntKey& Value::asIntKeyMap()
{
    if (_type != Type::INT_KEY_MAP) {
        if (_type != Type::NONE) log("Value::asIntKeyMap: value of type %d is not an int-key map", static_cast<int>(_type));
        *this = ValueMapIntKey();
    }
    return *_intKeyMap;
}

const ValueMapIntKey& Value::asIntKeyMap() const
{
    static const ValueMapIntKey empty;
    return _type == Type::INT_KEY_MAP ? *_intKeyMap : empty;
}

std::string Value::getDescription() const
{
    std::string out;
    describe(*this, 0, out);
    return out;
}

} // namespace cocos2d
