// A value of ActionScript 1 and 2: undefined, null, boolean, number (IEEE double), string
// (UTF-16, as Flash counts characters) or object. Conversions that need no object (number to
// text, text to number) live here; those that may call valueOf/toString are on the Vm.
#pragma once

#include <QString>
#include <cstdint>

namespace gf::avm1 {

class Object;

enum class Type : std::uint8_t { Undefined, Null, Boolean, Number, String, Object };

class Value {
public:
    Value() = default;
    Value(double n) : type_(Type::Number), n_(n) {}
    Value(int n) : type_(Type::Number), n_(n) {}
    Value(const QString& s) : type_(Type::String), s_(s) {}
    Value(const char* s) : type_(Type::String), s_(QString::fromUtf8(s)) {}
    Value(bool) = delete;   // Value::boolean(b): a bool must not turn into a number
    Value(Object* o) : type_(o ? Type::Object : Type::Null), o_(o) {}
    static Value boolean(bool b) { Value v; v.type_ = Type::Boolean; v.b_ = b; return v; }
    static Value null() { Value v; v.type_ = Type::Null; return v; }

    Type type() const { return type_; }
    bool isUndefined() const { return type_ == Type::Undefined; }
    bool isNull() const { return type_ == Type::Null; }
    bool isNullish() const { return type_ == Type::Undefined || type_ == Type::Null; }
    bool isBoolean() const { return type_ == Type::Boolean; }
    bool isNumber() const { return type_ == Type::Number; }
    bool isString() const { return type_ == Type::String; }
    bool isObject() const { return type_ == Type::Object; }
    bool isPrimitive() const { return type_ != Type::Object; }

    bool asBoolean() const { return b_; }
    double asNumber() const { return n_; }
    const QString& asString() const { return s_; }
    Object* asObject() const { return type_ == Type::Object ? o_ : nullptr; }

private:
    Type type_ = Type::Undefined;
    bool b_ = false;
    double n_ = 0;
    Object* o_ = nullptr;
    QString s_;
};

// Flash's number to text: 15 significant digits, exponent form below 1e-5 and from 1e15
// ("1.5e+20", "1e-7"), "NaN", "Infinity", "-Infinity"; -0 reads "0".
QString numberToString(double n);
// A number in another base (2..36) as Number.toString(radix) writes it: integers only,
// negative numbers with a minus sign.
QString numberToRadix(double n, int radix);
// Text to number as Flash reads it: leading white space, a sign, decimal digits with a
// fraction and exponent, or 0x hex; anything else NaN; "" is NaN from SWF 5 on (0 before).
double stringToNumber(const QString& text, int version);
// ECMAScript ToInt32 / ToUint32 of a number.
std::int32_t toInt32(double n);
std::uint32_t toUint32(double n);

} // namespace gf::avm1
