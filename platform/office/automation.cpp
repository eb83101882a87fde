/*
 * Implements the automation value: its conversions, its calls on a held object and the creation of
 * objects by name. The call, get and put forms gather their arguments into a span and go through
 * invoke, which raises if no object is held and otherwise leaves the member name to the object.
 * CreateOleObject asks the table filled by SetClassFactory before the built-in names, so a
 * replacement must be registered before the object is created.
 */
#include "platform/office/automation.h"

#include "platform/text/ascii.h"
#include "platform/text/cp1251.h"
#include "platform/text/decimal.h"
#include "platform/office/excel_application.h"
#include "platform/office/uno_backend.h"

#include <charconv>
#include <cmath>
#include <map>

namespace telvar::office {

// Negative sizes count as 0. Widening before the multiplication keeps a large product from
// overflowing int.
VariantArray::VariantArray(int rows, int cols)
    : rows_(rows < 0 ? 0 : rows), cols_(cols < 0 ? 0 : cols),
      items_(static_cast<size_t>(rows_) * static_cast<size_t>(cols_)) {}

Variant& VariantArray::at(int row, int col) {
    if (row < 0 || row >= rows_ || col < 0 || col >= cols_) throw AutomationError("Variant array index out of bounds");
    // Elements lie row by row: in a 2 by 3 array, (1, 2) is element 1 * 3 + 2 = 5.
    return items_[static_cast<size_t>(row) * static_cast<size_t>(cols_) + static_cast<size_t>(col)];
}

const Variant& VariantArray::at(int row, int col) const { return const_cast<VariantArray*>(this)->at(row, col); }

void VariantArray::clear() {
    for (Variant& v : items_) v = Variant();
}

Variant Variant::null() {
    Variant v;
    v.value_ = NullTag{};
    return v;
}

Variant Variant::fromCp1251(text::Cp1251View text) { return Variant(text::Cp1251ToUtf8(text)); }

// The enumerators of Type must stay in the order of value_'s alternatives, because the index is
// cast directly.
Variant::Type Variant::type() const { return static_cast<Type>(value_.index()); }

bool Variant::isObject() const {
    const ObjectPtr* p = std::get_if<ObjectPtr>(&value_);
    return p && *p;
}

namespace {
[[noreturn]] void invalidCast() { throw AutomationError("Could not convert variant"); }

// The whole text must be a number with a "." whatever the locale: "1.5" converts, while "", " 1",
// "1,5" and "1e999" raise.
double parseDouble(const std::string& s) {
    double d = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
    if (ec != std::errc() || p != s.data() + s.size()) invalidCast();
    return d;
}
}  // namespace

bool Variant::toBool() const {
    switch (type()) {
    case Type::Empty: return false;
    case Type::Bool: return std::get<bool>(value_);
    case Type::Int: return std::get<int32_t>(value_) != 0;
    case Type::Double: return std::get<double>(value_) != 0;
    case Type::String: {
        const std::string& s = std::get<std::string>(value_);
        if (SameName(s, "true")) return true;
        if (SameName(s, "false")) return false;
        return parseDouble(s) != 0;
    }
    default: invalidCast();
    }
}

int32_t Variant::toInt() const {
    switch (type()) {
    case Type::Empty: return 0;
    case Type::Bool: return std::get<bool>(value_) ? -1 : 0;
    case Type::Int: return std::get<int32_t>(value_);
    case Type::Double:
    case Type::String: {
        double d = toDouble();
        // The bounds admit what rounds into 32 bits: -2147483648.5 rounds to the even -2147483648,
        // but 2147483647.5 would round up out of range. Negating the test also rejects NaN.
        if (!(d >= -2147483648.5 && d < 2147483647.5)) throw AutomationError("Overflow while converting variant");
        // In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives
        // 4.
        return static_cast<int32_t>(std::nearbyint(d));
    }
    default: invalidCast();
    }
}

double Variant::toDouble() const {
    switch (type()) {
    case Type::Empty: return 0;
    case Type::Bool: return std::get<bool>(value_) ? -1 : 0;
    case Type::Int: return std::get<int32_t>(value_);
    case Type::Double: return std::get<double>(value_);
    case Type::String: return parseDouble(std::get<std::string>(value_));
    default: invalidCast();
    }
}

std::string Variant::toString() const {
    switch (type()) {
    case Type::Empty: return {};
    case Type::Bool: return std::get<bool>(value_) ? "True" : "False";
    case Type::Int: return text::Decimal(std::get<int32_t>(value_));
    case Type::Double: {
        // The shortest text that reads back as the same double takes at most 24 characters, so the
        // buffer suffices and the error code can be ignored.
        char buf[32];
        auto [p, ec] = std::to_chars(buf, buf + sizeof buf, std::get<double>(value_));
        (void)ec;
        return std::string(buf, p);
    }
    case Type::String: return std::get<std::string>(value_);
    default: invalidCast();
    }
}

const ObjectPtr& Variant::object() const {
    if (!isObject()) throw AutomationError("Invalid variant operation");
    return std::get<ObjectPtr>(value_);
}

const ArrayPtr& Variant::array() const {
    const ArrayPtr* p = std::get_if<ArrayPtr>(&value_);
    if (!p || !*p) invalidCast();
    return *p;
}

Variant Variant::invoke(std::string_view name, CallKind kind, std::span<const Variant> args) const {
    return object()->invoke(name, kind, args);
}

Variant Variant::call(std::string_view name, std::initializer_list<Variant> args) const {
    return invoke(name, CallKind::Method, std::span<const Variant>(args.begin(), args.size()));
}

Variant Variant::get(std::string_view name, std::initializer_list<Variant> args) const {
    return invoke(name, CallKind::Get, std::span<const Variant>(args.begin(), args.size()));
}

void Variant::put(std::string_view name, const Variant& value) const {
    invoke(name, CallKind::Put, std::span<const Variant>(&value, 1));
}

// The indexes come first and the value last, the order Object::invoke expects for a put.
void Variant::put(std::string_view name, std::initializer_list<Variant> index, const Variant& value) const {
    std::vector<Variant> args(index);
    args.push_back(value);
    invoke(name, CallKind::Put, args);
}

// Types must match as well: integer 1 differs from double 1.0. Objects and arrays are equal only
// when both share the same pointer.
bool operator==(const Variant& a, const Variant& b) { return a.value_ == b.value_; }

bool SameName(std::string_view a, std::string_view b) { return text::EqualIgnoringAsciiCase(a, b); }

namespace {
std::map<std::string, Factory, std::less<>>& overrides() {
    static std::map<std::string, Factory, std::less<>> m;
    return m;
}
}  // namespace

void SetClassFactory(const std::string& progId, Factory factory) {
    if (factory)
        overrides()[progId] = std::move(factory);
    else
        overrides().erase(progId);
}

Variant CreateOleObject(std::string_view progId) {
    // Working on a copy lets a factory replace or remove its own entry through SetClassFactory
    // while it is running.
    Factory factory;
    for (auto& [name, f] : overrides())
        if (SameName(name, progId)) factory = f;
    if (factory) return factory();
    if (SameName(progId, "com.sun.star.ServiceManager")) return CreateUnoServiceManager();
    if (SameName(progId, "Excel.Application")) return CreateExcelApplication();
    throw AutomationError("Invalid class string");
}

}  // namespace telvar::office
