#pragma once
// Late-bound automation, the way the reports drive Excel and the office: a
// Variant holds empty, null, a Boolean, a 32-bit integer, a double, a text,
// an object, or a 2-D array of variants (lower bounds 0). An object answers
// calls by member name, matched without regard to case: method call,
// property get, property put (each with positional arguments).
//
// Texts in a Variant are UTF-8 (the wide automation string); the program's
// Windows-1251 texts enter through Variant::fromCp1251.
//
// Threading: GUI thread only. Variants, objects and the functions below are
// used on the thread that opened the office session (platform/office_session.h),
// one call at a time; nothing here is locked.

#include "platform/text/cp1251.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace telvar::office {

class AutomationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Object;
class Variant;
using ObjectPtr = std::shared_ptr<Object>;

struct VariantArray {
    VariantArray(int rows, int cols);
    int rows() const { return rows_; }
    int cols() const { return cols_; }
    Variant& at(int row, int col);
    const Variant& at(int row, int col) const;
    void clear();  // every element empty again

private:
    int rows_, cols_;
    std::vector<Variant> items_;
};
using ArrayPtr = std::shared_ptr<VariantArray>;

enum class CallKind { Method, Get, Put };

class Variant {
public:
    enum class Type { Empty, Null, Bool, Int, Double, String, Object, Array };

    Variant() = default;  // empty
    Variant(bool v) : value_(v) {}
    Variant(int32_t v) : value_(v) {}
    Variant(double v) : value_(v) {}
    Variant(const char* utf8) : value_(std::string(utf8)) {}
    Variant(std::string utf8) : value_(std::move(utf8)) {}
    Variant(ObjectPtr object) : value_(std::move(object)) {}
    Variant(ArrayPtr array) : value_(std::move(array)) {}
    // A pointer would become a Boolean; only a text literal is taken.
    template <class T>
    Variant(T*) = delete;
    static Variant null();
    static Variant fromCp1251(text::Cp1251View text);

    Type type() const;
    bool isEmpty() const { return type() == Type::Empty; }
    bool isNull() const { return type() == Type::Null; }
    // True when it holds an object reference that is not nil.
    bool isObject() const;

    // Conversions as automation does them; a value that cannot be converted
    // raises AutomationError.
    bool toBool() const;
    int32_t toInt() const;
    double toDouble() const;
    std::string toString() const;  // UTF-8
    const ObjectPtr& object() const;  // raises unless isObject()
    const ArrayPtr& array() const;

    // Late-bound calls on the object held; an empty or non-object value raises.
    Variant call(std::string_view name, std::initializer_list<Variant> args = {}) const;
    Variant get(std::string_view name, std::initializer_list<Variant> args = {}) const;
    void put(std::string_view name, const Variant& value) const;
    void put(std::string_view name, std::initializer_list<Variant> index, const Variant& value) const;
    Variant invoke(std::string_view name, CallKind kind, std::span<const Variant> args) const;

    friend bool operator==(const Variant& a, const Variant& b);

private:
    struct NullTag {
        bool operator==(const NullTag&) const = default;
    };
    std::variant<std::monostate, NullTag, bool, int32_t, double, std::string, ObjectPtr, ArrayPtr> value_;
};

class Object {
public:
    virtual ~Object() = default;
    // For a property put the value is the last argument.
    virtual Variant invoke(std::string_view name, CallKind kind, std::span<const Variant> args) = 0;
};

// Creates an object by its programmatic name: "com.sun.star.ServiceManager"
// (the office's service manager, over UNO) or "Excel.Application" (our
// stand-in on a Calc document); any other name raises "Invalid class string".
Variant CreateOleObject(std::string_view progId);

// Replaces what a programmatic name creates, for tests; an empty factory
// puts the built-in one back.
using Factory = std::function<Variant()>;
void SetClassFactory(const std::string& progId, Factory factory);

// The message of the exception being handled, whatever its type: a UNO
// exception's own, or "Unknown exception" (call inside a catch).
std::string CaughtExceptionMessage();

// Compares member names as automation does: without regard to ASCII case.
bool SameName(std::string_view a, std::string_view b);

}  // namespace telvar::office
