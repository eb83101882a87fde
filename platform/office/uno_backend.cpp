// Late-bound calls on UNO objects: a member name resolves (without regard to
// case) first against the methods of the interface the value is typed as,
// which needs no office call, else through an Invocation adapter made in
// the local runtime (its name look-ups are local too). Either way a call
// costs one round trip. Structs are values held here; their members are
// read and written through core reflection.

#include "platform/office/uno_backend.h"
#include "platform/office/uno_internal.h"
#include "platform/office/uno_runtime.h"
#include "platform/text/ascii.h"

#include <com/sun/star/beans/MethodConcept.hpp>
#include <com/sun/star/beans/PropertyConcept.hpp>
#include <com/sun/star/beans/UnknownPropertyException.hpp>
#include <com/sun/star/beans/XIntrospectionAccess.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/lang/IllegalArgumentException.hpp>
#include <com/sun/star/lang/XMultiComponentFactory.hpp>
#include <com/sun/star/lang/XSingleServiceFactory.hpp>
#include <com/sun/star/reflection/InvocationTargetException.hpp>
#include <com/sun/star/reflection/XIdlClass.hpp>
#include <com/sun/star/reflection/XIdlField2.hpp>
#include <com/sun/star/reflection/XIdlMethod.hpp>
#include <com/sun/star/reflection/XIdlReflection.hpp>
#include <com/sun/star/reflection/theCoreReflection.hpp>
#include <com/sun/star/script/CannotConvertException.hpp>
#include <com/sun/star/script/Converter.hpp>
#include <com/sun/star/script/Invocation.hpp>
#include <com/sun/star/script/InvocationInfo.hpp>
#include <com/sun/star/script/MemberType.hpp>
#include <com/sun/star/script/XInvocation2.hpp>
#include <com/sun/star/script/XTypeConverter.hpp>
#include <cppuhelper/exc_hlp.hxx>

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

using rtl::OUString;

namespace telvar::office {

using css::uno::Any;
using css::uno::Reference;
using css::uno::Sequence;
using css::uno::Type;
using css::uno::TypeClass;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;

namespace {

using detail::fromUtf8;
using detail::toUtf8;

// The member tables are keyed by names lowered this way, so a look-up has to lower its name with
// the same function.
std::string lower(std::string_view name) { return text::AsciiLowered(name); }

[[noreturn]] void unknownMember(std::string_view name) {
    throw AutomationError("Method '" + std::string(name) + "' not supported by automation object");
}

}  // namespace

// What the object layer keeps, and its objects.
namespace detail {

// A method with its parameter types in call order, kept so that checking and converting arguments
// needs no reflection at call time.
struct MethodEntry {
    Reference<css::reflection::XIdlMethod> method;
    std::vector<Type> params;
};

// Members of one type, by lower-case name. Which maps are filled depends on the type: `methods`
// for an interface, the two field maps, with the same keys, for a struct or exception.
struct TypeMembers {
    std::unordered_map<std::string, MethodEntry> methods;                            // interfaces
    std::unordered_map<std::string, Reference<css::reflection::XIdlField2>> fields;  // structs
    std::unordered_map<std::string, Type> fieldTypes;
};

// How a name resolved on some object before: a method of an interface, or a
// property of XPropertySet. Names mean the same on every object that has
// them, so another object tries this first (one query for the interface,
// kept per object) before paying for an Invocation adapter of its own.
struct Learned {
    // True: `declaring` is set. False: `exact` and `type` are.
    bool method = false;
    Type declaring;  // the method's interface
    OUString exact;  // the property's name as the office spells it
    Type type;       // the property's type
};

class UnoObject;

// Local services, per-type tables and the live objects, owned by the session.
struct ObjectLayer {
    // The three services are made on first use by ensureServices and dropped by ReleaseObjects.
    Reference<css::reflection::XIdlReflection> reflection;
    Reference<css::script::XTypeConverter> converter;
    Reference<css::lang::XSingleServiceFactory> invocation;
    std::unordered_map<std::string, std::shared_ptr<TypeMembers>> types;  // by UNO type name
    std::unordered_map<std::string, Learned> learned;  // by lower-case name
    // Not owning: a UnoObject enters itself in its constructor and leaves in its destructor, while
    // callers hold it by shared pointer.
    std::unordered_set<UnoObject*> objects;
};

}  // namespace detail

namespace {

using detail::Learned;
using detail::MethodEntry;
using detail::ObjectLayer;
using detail::Objects;
using detail::TypeMembers;
using detail::UnoObject;

// Called ahead of each use of the services, because ShutdownOffice drops them while the session
// goes on. They come from the local context, so no office is needed for them.
void ensureServices(ObjectLayer& s) {
    if (s.reflection.is()) return;
    Reference<css::uno::XComponentContext> local = UnoLocalContext();
    try {
        s.reflection = css::reflection::theCoreReflection::get(local);
        s.converter = css::script::Converter::create(local);
        s.invocation = css::script::Invocation::create(local);
    } catch (const css::uno::Exception&) {
        RethrowUnoException();
    }
}

Type typeOf(const Reference<css::reflection::XIdlClass>& c) { return Type(c->getTypeClass(), c->getName()); }

// The methods of an interface type or the fields of a struct type, looked
// up once per type in the local type library.
std::shared_ptr<TypeMembers> membersOf(const Type& type) {
    ObjectLayer& s = Objects();
    const std::string key = toUtf8(type.getTypeName());
    // The table is handed out as a shared pointer, so one in use survives the clearing of the map.
    if (auto it = s.types.find(key); it != s.types.end()) return it->second;
    ensureServices(s);
    auto m = std::make_shared<TypeMembers>();
    Reference<css::reflection::XIdlClass> cls = s.reflection->forName(type.getTypeName());
    // For a type the reflection does not know, the table stays empty and is kept like that; its
    // names then have to be resolved in another way.
    if (cls.is()) {
        if (type.getTypeClass() == TypeClass::TypeClass_INTERFACE) {
            // Inherited methods are listed as well, so a derived interface's table also answers
            // for its bases.
            for (const Reference<css::reflection::XIdlMethod>& method : cls->getMethods()) {
                // acquire/release/queryInterface are the bridge's business.
                if (method->getDeclaringClass()->getName() == "com.sun.star.uno.XInterface") continue;
                MethodEntry e{method, {}};
                for (const Reference<css::reflection::XIdlClass>& p : method->getParameterTypes())
                    e.params.push_back(typeOf(p));
                // "getName" is stored as "getname". emplace keeps the first entry if two names
                // differ only in case.
                m->methods.emplace(lower(toUtf8(method->getName())), std::move(e));
            }
        } else {
            for (const Reference<css::reflection::XIdlField>& f : cls->getFields()) {
                // XIdlField2 is needed for writing: its set() changes the struct inside the Any it
                // is given, where the older XIdlField takes that Any as input only.
                Reference<css::reflection::XIdlField2> field(f, UNO_QUERY);
                if (!field.is()) continue;
                const std::string name = lower(toUtf8(field->getName()));
                m->fieldTypes.emplace(name, typeOf(field->getType()));
                m->fields.emplace(name, field);
            }
        }
    }
    s.types.emplace(key, m);
    return m;
}

Reference<css::script::XTypeConverter> converter() {
    ObjectLayer& s = Objects();
    ensureServices(s);
    return s.converter;
}

// With a null data pointer the Any builds the type's default value: 0 for a long, an empty string,
// a null reference for an interface.
Any defaultOf(const Type& type) { return Any(static_cast<const void*>(nullptr), type); }

// UNO writes a sequence type with its brackets in front: "[][]any" is a table, "[]any" is not.
bool isSequenceOfSequences(const Type& t) {
    if (t.getTypeClass() != TypeClass::TypeClass_SEQUENCE) return false;
    const OUString name = t.getTypeName();  // "[][]any"
    return name.startsWith("[][]");
}

// The target decides the shape. A 2 by 3 array for a "[]any" parameter becomes six items, row
// after row; for "[][]any", or with no target, it becomes two rows of three. The elements stay Any
// here, and a narrower element type is left to the converter in UnoToAny.
Any arrayToAny(const VariantArray& a, const Type* target) {
    const bool flat = target && target->getTypeClass() == TypeClass::TypeClass_SEQUENCE && !isSequenceOfSequences(*target);
    if (flat) {
        Sequence<Any> items(a.rows() * a.cols());
        Any* p = items.getArray();
        for (int r = 0; r < a.rows(); ++r)
            for (int c = 0; c < a.cols(); ++c) *p++ = UnoToAny(a.at(r, c));
        return Any(items);
    }
    Sequence<Sequence<Any>> rows(a.rows());
    Sequence<Any>* row = rows.getArray();
    for (int r = 0; r < a.rows(); ++r, ++row) {
        row->realloc(a.cols());
        Any* p = row->getArray();
        for (int c = 0; c < a.cols(); ++c) *p++ = UnoToAny(a.at(r, c));
    }
    return Any(rows);
}

// Declared ahead because its body needs UnoObject, which is defined further down.
Any objectToAny(const ObjectPtr& object);

// The UNO type closest to the variant's own, before any conversion to a parameter's type. `target`
// only affects the shape of an array.
Any naturalAny(const Variant& v, const Type* target) {
    switch (v.type()) {
    case Variant::Type::Empty:
    case Variant::Type::Null: return Any();
    case Variant::Type::Bool: return Any(v.toBool());
    case Variant::Type::Int: return Any(static_cast<sal_Int32>(v.toInt()));
    case Variant::Type::Double: return Any(v.toDouble());
    case Variant::Type::String: return Any(fromUtf8(v.toString()));
    // An Object variant may hold no object; it then goes on as an empty pointer, which becomes a
    // null reference.
    case Variant::Type::Object: return objectToAny(v.isObject() ? v.object() : ObjectPtr());
    case Variant::Type::Array: return arrayToAny(*v.array(), target);
    }
    return Any();
}

// Calls kept apart from the rest so that each remote call is plain to see.
Any invokeMethod(const MethodEntry& m, const Any& target, Sequence<Any>& args) {
    try {
        return m.method->invoke(target, args);
    } catch (const css::uno::Exception&) {
        RethrowUnoException();
    }
}

}  // namespace

// A UNO struct, exception or interface reference behind the late-bound Object interface. An
// interface name is tried on the methods of the value's type, then on what other objects taught
// the layer, and last through an adapter of this object's own; what is found on the way is cached
// here or in the layer. After release() the object still exists, but calls on it raise.
class detail::UnoObject : public Object {
public:
    // A service context is passed only for the service manager and switches on the two extra names
    // in invoke(). Making an object needs an open session, because Objects() raises without one.
    explicit UnoObject(Any value, Reference<css::uno::XComponentContext> serviceContext = {})
        : value_(std::move(value)), serviceContext_(std::move(serviceContext)), layer_(&Objects()) {
        layer_->objects.insert(this);
    }
    ~UnoObject() override {
        // Null after detach(), so an object that outlives the layer does not reach into freed
        // memory.
        if (layer_) layer_->objects.erase(this);
    }

    const Any& value() const { return value_; }
    // Leaves layer_->objects alone, because ReleaseObjects calls this while it walks that set.
    void release() {
        value_.clear();
        invocation_.clear();
        infos_.clear();
        facets_.clear();
        serviceContext_.clear();
        released_ = true;
    }
    // For when the layer itself is about to be deleted; after release() alone the object is still
    // registered there.
    void detach() {
        release();
        layer_ = nullptr;
    }

    Variant invoke(std::string_view name, CallKind kind, std::span<const Variant> args) override {
        if (released_) throw AutomationError("The office connection is closed");
        // These names are not methods of the service manager's interface, so they are picked out
        // before the normal look-up. A Put of either falls through to it.
        if (serviceContext_.is()) {
            if (SameName(name, "Bridge_GetStruct") && kind != CallKind::Put) return makeStruct(args);
            if (SameName(name, "CreateInstance") && kind != CallKind::Put) return createInstance(args);
        }
        // Struct members are handled in this process, while interface members may lead to a call
        // to the office.
        switch (value_.getValueTypeClass()) {
        case TypeClass::TypeClass_STRUCT:
        case TypeClass::TypeClass_EXCEPTION: return structMember(name, kind, args);
        case TypeClass::TypeClass_INTERFACE: return interfaceMember(name, kind, args);
        default: throw AutomationError("Invalid variant operation");
        }
    }

private:
    // Builds the struct from local type information, with its members at their defaults. No office
    // call is made.
    Variant makeStruct(std::span<const Variant> args) {
        if (args.size() != 1) throw AutomationError("Invalid number of parameters");
        ObjectLayer& s = *layer_;
        ensureServices(s);
        Reference<css::reflection::XIdlClass> cls = s.reflection->forName(fromUtf8(args[0].toString()));
        if (!cls.is() || (cls->getTypeClass() != TypeClass::TypeClass_STRUCT))
            throw AutomationError("Unknown struct name: " + args[0].toString());
        Any value;
        cls->createObject(value);
        return Variant(std::make_shared<UnoObject>(std::move(value)));
    }

    Variant createInstance(std::span<const Variant> args) {
        if (args.size() != 1) throw AutomationError("Invalid number of parameters");
        try {
            Reference<css::lang::XMultiComponentFactory> factory(value_, UNO_QUERY_THROW);
            // The instance is made in the office with the office's own context. A null reference
            // from the factory becomes an empty object through UnoFromAny.
            return UnoFromAny(Any(factory->createInstanceWithContext(fromUtf8(args[0].toString()),
                                                                     serviceContext_)));
        } catch (const css::uno::Exception&) {
            RethrowUnoException();
        }
    }

    // Reads or writes one field; a kind other than Put reads. A struct is a value, so a write
    // changes this copy alone: after altering a struct obtained from a property, the caller has to
    // put it back for the office to see it.
    Variant structMember(std::string_view name, CallKind kind, std::span<const Variant> args) {
        if (!members_) members_ = membersOf(value_.getValueType());
        const std::string key = lower(name);
        auto it = members_->fields.find(key);
        if (it == members_->fields.end()) unknownMember(name);
        try {
            if (kind == CallKind::Put) {
                if (args.size() != 1) throw AutomationError("Invalid number of parameters");
                // The value is first converted to the field's declared type. set() then writes
                // straight into value_.
                it->second->set(value_, UnoToAny(args.back(), members_->fieldTypes.at(key)));
                return {};
            }
            if (!args.empty()) throw AutomationError("Invalid number of parameters");
            // A field that is itself a struct comes out as a copy, so writing to that copy does
            // not change this struct.
            return UnoFromAny(it->second->get(value_));
        } catch (const css::uno::Exception&) {
            RethrowUnoException();
        }
    }

    // Parameters are matched by position and their number has to be exact; nothing is filled in
    // for missing ones. `target` is value_ itself or the same object seen as another interface.
    Variant callMethod(const MethodEntry& m, std::span<const Variant> args, const Any& target) {
        if (args.size() != m.params.size()) throw AutomationError("Invalid number of parameters");
        Sequence<Any> params(static_cast<sal_Int32>(args.size()));
        Any* p = params.getArray();
        // All arguments are converted before the call, so one that does not fit raises without the
        // method having run.
        for (size_t i = 0; i < args.size(); ++i) p[i] = UnoToAny(args[i], m.params[i]);
        return UnoFromAny(invokeMethod(m, target, params));
    }

    Variant interfaceMember(std::string_view name, CallKind kind, std::span<const Variant> args) {
        // Loaded at the first member access, then reused for the life of the object.
        if (!members_) members_ = membersOf(value_.getValueType());
        const std::string key = lower(name);
        // A method of the interface the value is typed as: nothing to look up remotely.
        if (auto it = members_->methods.find(key); it != members_->methods.end()) return callMethod(it->second, args, value_);
        // A name in infos_ was already resolved by this object's own adapter. It goes straight
        // back there, so a learned route that failed on this object once is not tried again at
        // each call.
        if (infos_.find(key) == infos_.end())
            if (std::optional<Variant> done = learnedMember(key, kind, args)) return *std::move(done);
        return invocationMember(name, key, kind, args);
    }

    // This object as the given interface (queried once), or void when it lacks it.
    const Any& facet(const Type& type) {
        const std::string key = toUtf8(type.getTypeName());
        // A void result is kept as well, so an interface the object lacks is asked for only once.
        if (auto it = facets_.find(key); it != facets_.end()) return it->second;
        Reference<css::uno::XInterface> self;
        value_ >>= self;
        Any q;
        try {
            if (self.is()) q = self->queryInterface(type);
        } catch (const css::uno::Exception&) {
            RethrowUnoException();
        }
        // The reference stays good when more facets are added, since an unordered_map does not
        // move its elements; release() ends it.
        return facets_.emplace(key, std::move(q)).first->second;
    }

    // An empty optional means that the learned route does not fit this object and the adapter
    // should be asked. It is returned only where no method has run and no property was read or
    // set, so asking again repeats nothing.
    std::optional<Variant> learnedMember(const std::string& key, CallKind kind, std::span<const Variant> args) {
        auto found = layer_->learned.find(key);
        if (found == layer_->learned.end()) return std::nullopt;
        // Copied, so that the rest does not depend on the map entry staying where it is.
        const Learned l = found->second;
        if (l.method) {
            const Any& iface = facet(l.declaring);
            // This object lacks the interface on which the name was found elsewhere.
            if (!iface.hasValue()) return std::nullopt;
            auto table = membersOf(l.declaring);
            auto it = table->methods.find(key);
            if (it == table->methods.end()) return std::nullopt;
            return callMethod(it->second, args, iface);
        }
        Reference<css::beans::XPropertySet> properties;
        facet(cppu::UnoType<css::beans::XPropertySet>::get()) >>= properties;
        if (!properties.is()) return std::nullopt;
        try {
            if (kind == CallKind::Put) {
                if (args.size() != 1) throw AutomationError("Invalid number of parameters");
                // Property names are case-sensitive in the office, so the spelling learned from
                // the adapter is used: a caller's "charheight" goes out as "CharHeight".
                properties->setPropertyValue(l.exact, UnoToAny(args.back(), l.type));
                return Variant();
            }
            if (!args.empty()) throw AutomationError("Invalid number of parameters");
            return UnoFromAny(properties->getPropertyValue(l.exact));
        } catch (const css::beans::UnknownPropertyException&) {
            return std::nullopt;  // not one of this object's: ask its own adapter
        } catch (const css::uno::Exception&) {
            RethrowUnoException();
        }
    }

    // Remembers how the adapter resolved a name, for other objects (all local).
    void learn(const std::string& key, const css::script::InvocationInfo& i) {
        Learned l;
        try {
            Reference<css::beans::XIntrospectionAccess> access = invocation_->getIntrospection();
            if (!access.is()) return;
            if (i.eMemberType == css::script::MemberType_METHOD) {
                Reference<css::reflection::XIdlMethod> m = access->getMethod(i.aName, css::beans::MethodConcept::ALL);
                if (!m.is()) return;
                l.method = true;
                l.declaring = typeOf(m->getDeclaringClass());
                // membersOf leaves the XInterface methods out, so a learned entry for one could
                // not be found in its table.
                if (l.declaring.getTypeName() == "com.sun.star.uno.XInterface") return;
            } else if (i.eMemberType == css::script::MemberType_PROPERTY &&
                       access->hasProperty(i.aName, css::beans::PropertyConcept::PROPERTYSET)) {
                // Only properties of XPropertySet are learned, since learnedMember reads and
                // writes through that interface. Those the adapter derives from attributes or from
                // get and set methods are left to it.
                l.exact = i.aName;
                l.type = i.aType;
            } else {
                return;
            }
        } catch (const css::uno::Exception&) {
            return;
        }
        // The first finding for a name stays; emplace ignores later ones.
        layer_->learned.emplace(key, std::move(l));
    }

    // Gives how the adapter resolves `name`, making the adapter on first need. The reference
    // points into infos_ and stays good when other names are added.
    const css::script::InvocationInfo& info(std::string_view name, const std::string& key) {
        if (auto it = infos_.find(key); it != infos_.end()) return it->second;
        if (!invocation_.is()) {
            ensureServices(*layer_);
            const Reference<css::lang::XSingleServiceFactory>& factory = layer_->invocation;
            try {
                Sequence<Any> subject(1);
                // The Invocation service takes the object to wrap as its single argument.
                subject.getArray()[0] = value_;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
                // The Invocation service makes adapters through this (old) interface.
                invocation_.set(factory->createInstanceWithArguments(subject), UNO_QUERY_THROW);
#pragma GCC diagnostic pop
            } catch (const css::uno::Exception&) {
                RethrowUnoException();
            }
        }
        css::script::InvocationInfo found;
        try {
            // true: the name need not match in case.
            found = invocation_->getInfoForName(fromUtf8(std::string(name)), true);
        } catch (const css::lang::IllegalArgumentException&) {
            unknownMember(name);
        } catch (const css::uno::RuntimeException&) {
            unknownMember(name);
        }
        learn(key, found);
        return infos_.emplace(key, std::move(found)).first->second;
    }

    // The last resort for a name, with the adapter doing the work. Names and types come from its
    // InvocationInfo, so the spelling is exact and arguments are converted to the declared types
    // before the call.
    Variant invocationMember(std::string_view name, const std::string& key, CallKind kind,
                             std::span<const Variant> args) {
        const css::script::InvocationInfo& i = info(name, key);
        try {
            if (i.eMemberType == css::script::MemberType_METHOD) {
                if (args.size() != static_cast<size_t>(i.aParamTypes.getLength()))
                    throw AutomationError("Invalid number of parameters");
                Sequence<Any> params(static_cast<sal_Int32>(args.size()));
                Any* p = params.getArray();
                for (size_t n = 0; n < args.size(); ++n) p[n] = UnoToAny(args[n], i.aParamTypes[n]);
                // invoke() requires these two for out parameters; their content is not passed on
                // to the caller.
                Sequence<sal_Int16> outIndex;
                Sequence<Any> outParams;
                return UnoFromAny(invocation_->invoke(i.aName, params, outIndex, outParams));
            }
            // What is not a method is treated as a value: Put takes exactly one argument, and a
            // read takes none.
            if (kind == CallKind::Put) {
                if (args.size() != 1) throw AutomationError("Invalid number of parameters");
                invocation_->setValue(i.aName, UnoToAny(args.back(), i.aType));
                return {};
            }
            if (!args.empty()) throw AutomationError("Invalid number of parameters");
            return UnoFromAny(invocation_->getValue(i.aName));
        } catch (const css::uno::Exception&) {
            RethrowUnoException();
        }
    }

    Any value_;
    Reference<css::uno::XComponentContext> serviceContext_;  // set on the service manager
    // Shared with the other objects of the same type.
    std::shared_ptr<TypeMembers> members_;
    // Made by info() when a name can be resolved in no cheaper way, then kept.
    Reference<css::script::XInvocation2> invocation_;
    // By lower-case name: what this object's adapter has resolved.
    std::unordered_map<std::string, css::script::InvocationInfo> infos_;
    std::unordered_map<std::string, Any> facets_;  // by interface type name
    ObjectLayer* layer_;  // null once the layer has gone
    bool released_ = false;
};

namespace {

Any objectToAny(const ObjectPtr& object) {
    // A null interface reference and not a void Any, so that "no object" can be passed where an
    // interface is expected.
    if (!object) return Any(Reference<css::uno::XInterface>());
    auto* uno = dynamic_cast<UnoObject*>(object.get());
    if (!uno) throw AutomationError("Only office objects can be passed to the office");
    return uno->value();
}

// The office appends where it raised ("... at ./sc/source/x.cxx:123");
// that says nothing to a user.
std::string withoutSourceLocation(std::string m) {
    // Searches from the end for "at ". The test on `at` keeps `at - 1` from wrapping round when
    // the match is at position 0.
    for (size_t at = m.rfind("at "); at != std::string::npos; at = at ? m.rfind("at ", at - 1) : std::string::npos) {
        // Skips an "at " that is the end of a longer word, as in "format ".
        if (at > 0 && m[at - 1] != ' ') continue;
        const std::string_view rest = std::string_view(m).substr(at + 3);
        const size_t colon = rest.rfind(':');
        // A location is a path with no blank in it that ends in a colon and digits. "./x.cxx:12
        // failed" does not qualify because of the blank.
        const bool isLocation = (rest.starts_with("./") || rest.starts_with("/")) && colon != std::string_view::npos &&
                                colon + 1 < rest.size() && rest.find(' ') == std::string_view::npos &&
                                rest.find_first_not_of("0123456789", colon + 1) == std::string_view::npos;
        // Only the last free-standing "at " is judged; an earlier one belongs to the message.
        if (!isLocation) break;
        m.erase(at);
        while (!m.empty() && m.back() == ' ') m.pop_back();
        break;
    }
    return m;
}

}  // namespace

// For a receiver whose type is not known: an int goes as a long, an array as a table of Any.
Any UnoToAny(const Variant& v) {
    if (v.type() == Variant::Type::Object) return objectToAny(v.isObject() ? v.object() : ObjectPtr());
    return naturalAny(v, nullptr);
}

// Makes the value fit a declared type. The cheap cases come first, and the type converter is asked
// only when the natural UNO type differs from the target.
Any UnoToAny(const Variant& v, const Type& target) {
    const TypeClass tc = target.getTypeClass();
    // The receiver takes any type, so the value goes in its natural form.
    if (tc == TypeClass::TypeClass_ANY || tc == TypeClass::TypeClass_VOID) return UnoToAny(v);
    // Empty and Null become the type's default, so an empty variant for a long parameter arrives
    // as 0.
    if (v.isEmpty() || v.isNull()) return defaultOf(target);
    Any a = v.type() == Variant::Type::Object ? UnoToAny(v) : naturalAny(v, &target);
    if (a.getValueType() == target) return a;
    if (tc == TypeClass::TypeClass_INTERFACE && a.getValueTypeClass() == TypeClass::TypeClass_INTERFACE)
        return a;  // the callee's bridge assigns or queries it
    try {
        // The int 5 becomes a short for a short parameter, while 70000 does not fit one and ends
        // in the error below.
        return converter()->convertTo(a, target);
    } catch (const css::uno::Exception&) {
        throw AutomationError("Could not convert variant to " + toUtf8(target.getTypeName()));
    }
}

// Brings a UNO value into the few types a Variant has. Integers become int32 where they fit and
// double where they do not; structs and interfaces are wrapped as objects, and sequences become
// two-dimensional arrays.
Variant UnoFromAny(const Any& a) {
    switch (a.getValueTypeClass()) {
    case TypeClass::TypeClass_VOID: return {};
    case TypeClass::TypeClass_BOOLEAN: return Variant(*static_cast<const sal_Bool*>(a.getValue()) != 0);
    // A UNO byte is signed: the bits 0xFF come out as -1.
    case TypeClass::TypeClass_BYTE: return Variant(static_cast<int32_t>(*static_cast<const sal_Int8*>(a.getValue())));
    case TypeClass::TypeClass_SHORT: return Variant(static_cast<int32_t>(*static_cast<const sal_Int16*>(a.getValue())));
    case TypeClass::TypeClass_UNSIGNED_SHORT:
        return Variant(static_cast<int32_t>(*static_cast<const sal_uInt16*>(a.getValue())));
    case TypeClass::TypeClass_LONG: return Variant(static_cast<int32_t>(*static_cast<const sal_Int32*>(a.getValue())));
    case TypeClass::TypeClass_UNSIGNED_LONG: {
        const sal_uInt32 n = *static_cast<const sal_uInt32*>(a.getValue());
        // 3000000000 does not fit an int32 and becomes a double, which holds any 32-bit value
        // exactly.
        return n <= 0x7fffffffu ? Variant(static_cast<int32_t>(n)) : Variant(static_cast<double>(n));
    }
    case TypeClass::TypeClass_HYPER: {
        const sal_Int64 n = *static_cast<const sal_Int64*>(a.getValue());
        // Beyond 2^53 a double cannot hold each integer: 9007199254740993 comes out as
        // 9007199254740992.
        return n >= INT32_MIN && n <= INT32_MAX ? Variant(static_cast<int32_t>(n)) : Variant(static_cast<double>(n));
    }
    case TypeClass::TypeClass_UNSIGNED_HYPER: {
        const sal_uInt64 n = *static_cast<const sal_uInt64*>(a.getValue());
        return n <= INT32_MAX ? Variant(static_cast<int32_t>(n)) : Variant(static_cast<double>(n));
    }
    case TypeClass::TypeClass_FLOAT: return Variant(static_cast<double>(*static_cast<const float*>(a.getValue())));
    case TypeClass::TypeClass_DOUBLE: return Variant(*static_cast<const double*>(a.getValue()));
    case TypeClass::TypeClass_CHAR: return Variant(toUtf8(OUString(*static_cast<const sal_Unicode*>(a.getValue()))));
    case TypeClass::TypeClass_STRING: return Variant(toUtf8(*static_cast<const OUString*>(a.getValue())));
    case TypeClass::TypeClass_TYPE: return Variant(toUtf8(static_cast<const Type*>(a.getValue())->getTypeName()));
    // An enum is stored as a 32-bit integer in the Any, so its number is passed on and not its
    // name.
    case TypeClass::TypeClass_ENUM: return Variant(static_cast<int32_t>(*static_cast<const sal_Int32*>(a.getValue())));
    case TypeClass::TypeClass_STRUCT:
    case TypeClass::TypeClass_EXCEPTION: return Variant(std::make_shared<UnoObject>(a));
    case TypeClass::TypeClass_INTERFACE: {
        // For an interface the Any's data is the location of the pointer, hence the extra
        // dereference. A null reference becomes an empty object and not a wrapper around nothing.
        if (!*static_cast<void* const*>(a.getValue())) return Variant(ObjectPtr());
        return Variant(std::make_shared<UnoObject>(a));
    }
    case TypeClass::TypeClass_SEQUENCE: {
        Sequence<Any> items;
        try {
            // Converting to a sequence of Any first lets one piece of code handle each element
            // type, be it "[]long" or "[]string".
            converter()->convertTo(a, cppu::UnoType<Sequence<Any>>::get()) >>= items;
        } catch (const css::uno::Exception&) {
            RethrowUnoException();
        }
        // A sequence of sequences is a table (rows of cells); any other a single row.
        const bool table = items.getLength() > 0 &&
                           std::all_of(items.begin(), items.end(), [](const Any& i) {
                               return i.getValueTypeClass() == TypeClass::TypeClass_SEQUENCE;
                           });
        // Three numbers give a 1 by 3 array. An empty sequence is not a table either and gives one
        // row with no cells.
        if (!table) {
            auto array = std::make_shared<VariantArray>(1, items.getLength());
            for (sal_Int32 c = 0; c < items.getLength(); ++c) array->at(0, c) = UnoFromAny(items[c]);
            return Variant(array);
        }
        std::vector<Sequence<Any>> rows(items.getLength());
        int cols = 0;
        for (sal_Int32 r = 0; r < items.getLength(); ++r) {
            converter()->convertTo(items[r], cppu::UnoType<Sequence<Any>>::get()) >>= rows[r];
            // The widest row sets the width. Rows of 2 and 3 items give a 2 by 3 array in which
            // cell (0, 2) stays as VariantArray made it.
            cols = std::max(cols, static_cast<int>(rows[r].getLength()));
        }
        auto array = std::make_shared<VariantArray>(static_cast<int>(rows.size()), cols);
        for (size_t r = 0; r < rows.size(); ++r)
            for (sal_Int32 c = 0; c < rows[r].getLength(); ++c)
                array->at(static_cast<int>(r), c) = UnoFromAny(rows[r][c]);
        return Variant(array);
    }
    default: throw AutomationError("Unsupported UNO value of type " + toUtf8(a.getValueTypeName()));
    }
}

namespace {

// The message of the UNO exception being handled.
std::string caughtUnoMessage() {
    // Works only while a UNO exception is being handled, so this function must be called from
    // within a catch block.
    Any caught = cppu::getCaughtException();
    css::reflection::InvocationTargetException target;
    // A call made through reflection carries the office's exception inside.
    while (caught >>= target) caught = target.TargetException;
    css::uno::Exception e;
    std::string message;
    // Extraction into the base type also takes derived exceptions, so the message is found
    // whatever the exact type is.
    if (caught >>= e) message = withoutSourceLocation(toUtf8(e.Message));
    // An exception without a message is reported by its type name, such as
    // "com.sun.star.uno.RuntimeException".
    if (message.empty()) message = toUtf8(caught.getValueTypeName());
    return message;
}

}  // namespace

// For use inside a catch block only. It does not return, so the functions that end in it need no
// value after the call.
void RethrowUnoException() { throw AutomationError(caughtUnoMessage()); }

std::string CaughtExceptionMessage() {
    try {
        // Raises the exception being handled again in order to sort it by type. With none being
        // handled this would end the program, so callers must be in a catch block.
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (const css::uno::Exception&) {
        return caughtUnoMessage();
    } catch (...) {
        return "Unknown exception";
    }
}

// The entry point to the office: this reaches or starts one, and further objects come from what is
// returned.
Variant CreateUnoServiceManager() {
    Reference<css::uno::XComponentContext> context = UnoOfficeContext();
    Reference<css::lang::XMultiComponentFactory> manager;
    try {
        manager = context->getServiceManager();
    } catch (const css::uno::Exception&) {
        RethrowUnoException();
    }
    // Passing the context is what gives this object CreateInstance and Bridge_GetStruct.
    return Variant(std::make_shared<UnoObject>(Any(manager), context));
}

namespace detail {

// Drops what refers to the office or the runtime while the layer itself stays usable: tables and
// services are filled again on demand. The set of objects is kept, since those objects still exist
// and will take themselves out of it.
void ReleaseObjects(ObjectLayer& layer) {
    for (UnoObject* o : layer.objects) o->release();
    layer.types.clear();
    layer.learned.clear();
    layer.invocation.clear();
    layer.converter.clear();
    layer.reflection.clear();
}

ObjectLayerPtr NewObjectLayer() { return ObjectLayerPtr(new ObjectLayer); }

// Runs when the session gives up its layer. Detaching each object before the delete lets callers
// keep or destroy theirs afterwards, in whatever order.
void ObjectLayerDeleter::operator()(ObjectLayer* layer) const {
    ReleaseObjects(*layer);
    for (UnoObject* o : layer->objects) o->detach();
    delete layer;
}

}  // namespace detail
}  // namespace telvar::office
