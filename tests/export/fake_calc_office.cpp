/*
 * Answers office automation calls from memory and notes what the caller leaves in each document.
 * Office installs itself as the class factory for the service manager; objects handed out from
 * there on are Nodes, which hold just a kind, a list of indexes and loose properties. A call on a
 * Node goes to Office::answer, which counts it, picks a branch by kind and member, and either
 * records into the Document named by the first index or returns a further Node with a longer or
 * equal index list. Nodes point back to their Office, so it must outlive them.
 */
#include "fake_calc_office.h"

#include <algorithm>

namespace fake_calc {
namespace {

using telvar::office::CallKind;
using telvar::office::Variant;

// Folds ASCII letters alone and leaves other bytes as they are, so UTF-8 text passes through
// intact and the locale plays no part.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Turns a zero-based column into letters. There is no zero digit, hence the step up by one first
// and the col - 1 inside: 25 gives "Z"; 26 becomes 27, yields 'A', then 26 / 26 = 1 yields another
// 'A', so "AA".
std::string columnName(int col) {
    std::string name;
    for (++col; col > 0; col = (col - 1) / 26) name.insert(name.begin(), static_cast<char>('A' + (col - 1) % 26));
    return name;
}

// The indexes grow along the path: document, then sheet, then column and row for a cell, or left,
// top, right, bottom for a range. Structs carry none.
class Node : public telvar::office::Object {
public:
    Node(Office* office, std::string kind, std::vector<int> ids) : office_(office), kind_(std::move(kind)), ids_(std::move(ids)) {}
    const std::string& kind() const { return kind_; }
    const std::vector<int>& ids() const { return ids_; }
    std::map<std::string, Variant>& props() { return props_; }

    // Passes its own index list and property map by reference, so that a put handled in answer
    // stays with this object. The member name is lowered here, which is why the comparisons and
    // property keys in answer are lower case.
    Variant invoke(std::string_view name, CallKind how, std::span<const Variant> args) override {
        return office_->answer(kind_, ids_, props_, lower(name), how, args);
    }

private:
    Office* office_;
    std::string kind_;
    std::vector<int> ids_;
    std::map<std::string, Variant> props_;
};

// The reference is borrowed from the object inside the Variant and is good only while something
// still holds that object. An object of another implementation throws instead of being misread.
Node& node(const Variant& v) {
    auto* n = dynamic_cast<Node*>(v.object().get());
    if (!n) throw telvar::office::AutomationError("fake office: not one of its objects");
    return *n;
}

const Variant& arg(std::span<const Variant> args, size_t i) {
    if (i >= args.size()) throw telvar::office::AutomationError("fake office: argument missing");
    return args[i];
}

// Checks the type before converting: a whole number sent as a double is refused, so a caller that
// passes the wrong type fails here.
int intArg(std::span<const Variant> args, size_t i) {
    if (i >= args.size()) throw telvar::office::AutomationError("fake office: argument missing");
    if (args[i].type() != Variant::Type::Int) throw telvar::office::AutomationError("fake office: integer expected");
    return args[i].toInt();
}

}  // namespace

Office::Office() {
    telvar::office::SetClassFactory("com.sun.star.ServiceManager", [this]() -> Variant {
        // Counted before the unreachable check, so a failed attempt to create the manager is
        // counted too.
        ++calls["(create service manager)"];
        if (unreachable) throw telvar::office::AutomationError("no office");
        return make("manager");
    });
}

// Never the real office from a test that uses this one: it stays unreachable.
Office::~Office() {
    telvar::office::SetClassFactory("com.sun.star.ServiceManager",
                                []() -> Variant { throw telvar::office::AutomationError("no office in this test"); });
}

int Office::totalCalls() const {
    int n = 0;
    for (auto& [name, c] : calls) n += c;
    return n;
}

// Looks up with find because the indexing operator would add an entry. A property set through
// SetPropertyValue is found under "setpropertyvalue", not under the property's name.
int Office::count(const std::string& member) const {
    auto it = calls.find(lower(member));
    return it == calls.end() ? 0 : it->second;
}

Variant Office::make(std::string kind, std::vector<int> ids) {
    return Variant(std::make_shared<Node>(this, std::move(kind), std::move(ids)));
}

// Works in three stages: count the call, turn XPropertySet calls into plain puts and gets, then
// dispatch on kind. A branch that doesn't recognise the member falls through to the property store
// at the end.
Variant Office::answer(const std::string& kind, std::vector<int>& ids, std::map<std::string, Variant>& props,
                       const std::string& memberIn, CallKind how, std::span<const Variant> argsIn) {
    ++calls[memberIn];
    std::string member = memberIn;
    // Lives as long as the function because args may become a view into it; declared inside the
    // branch below, it would leave args dangling.
    std::vector<Variant> owned;
    std::span<const Variant> args = argsIn;
    // Property access through XPropertySet reads like a plain put or get.
    if (how == CallKind::Method && member == "setpropertyvalue" && args.size() == 2) {
        // The name has to be read before args is pointed at the copy, which holds the value alone.
        member = lower(args[0].toString());
        owned.assign(args.begin() + 1, args.end());
        args = owned;
        how = CallKind::Put;
    } else if (how == CallKind::Method && member == "getpropertyvalue" && args.size() == 1) {
        member = lower(args[0].toString());
        args = {};
        how = CallKind::Get;
    }
    // From here on a put has at least one argument, which the branches rely on when they take
    // args.back().
    if (how == CallKind::Put && args.empty()) throw telvar::office::AutomationError("fake office: put without a value");

    // Points into the documents vector, so it would dangle after a document is added. The desktop
    // branch, which adds them, works without it.
    Document* doc = !ids.empty() && kind != "manager" && kind != "desktop" && ids[0] < static_cast<int>(documents.size())
                        ? &documents[ids[0]]
                        : nullptr;
    // Lets a member be read as a property or through its getter, while a put of the same name goes
    // past to the later code.
    const bool isMethodOrGet = how != CallKind::Put;

    if (kind == "manager") {
        if (member == "createinstance" && args.size() == 1 && args[0].toString() == "com.sun.star.frame.Desktop")
            return make("desktop");
        if (member == "bridge_getstruct") {
            Variant s = make("struct");
            // The parentheses keep this note of the type apart from the properties the caller
            // writes.
            node(s).props()["(type)"] = arg(args, 0);
            return s;
        }
    } else if (kind == "desktop") {
        if (member == "loadcomponentfromurl") {
            documents.emplace_back();
            return make("document", {static_cast<int>(documents.size()) - 1});
        }
    } else if (kind == "document") {
        if (member == "getsheets" || member == "sheets") return make("sheets", ids);
        if (member == "getcurrentcontroller" || member == "currentcontroller") return make("controller", ids);
        if (member == "stylefamilies" || member == "getstylefamilies") return make("families", ids);
        if (member == "createinstance") {
            Variant f = make("field", ids);
            node(f).props()["(type)"] = arg(args, 0);
            return f;
        }
    } else if (kind == "sheets") {
        if (member == "getbyindex") {
            // Three sheets exist, numbered 0 to 2, in step with the count answered below; index 3
            // throws.
            int i = intArg(args, 0);
            if (i < 0 || i >= 3) throw telvar::office::AutomationError("fake office: no such sheet");
            return make("sheet", {ids[0], i});
        }
        if (member == "getcount" || member == "count") return Variant(int32_t{3});
    } else if (kind == "controller") {
        if (member == "setactivesheet") {
            Node& sheet = node(arg(args, 0));
            if (sheet.kind() != "sheet") throw telvar::office::AutomationError("fake office: not a sheet");
            doc->activeSheet = sheet.ids()[1];
            return {};
        }
        if (member == "freezeatposition") {
            doc->freezes.emplace_back(intArg(args, 0), intArg(args, 1));
            return {};
        }
    } else if (kind == "sheet") {
        if (member == "getcellbyposition")
            return make("cell", {ids[0], ids[1], intArg(args, 0), intArg(args, 1)});
        if (member == "getcellrangebyposition")
            return make("range", {ids[0], ids[1], intArg(args, 0), intArg(args, 1), intArg(args, 2), intArg(args, 3)});
    } else if (kind == "cell") {
        const int col = ids[2], row = ids[3];
        // Indexes {0, 0, 2, 5} give "$Sheet1.$C$6": sheet, column and row are zero-based inside
        // and one-based in the name.
        if (isMethodOrGet && (member == "absolutename" || member == "getabsolutename"))
            return Variant("$Sheet" + std::to_string(ids[1] + 1) + ".$" + columnName(col) + "$" + std::to_string(row + 1));
        if (isMethodOrGet && (member == "position" || member == "getposition")) {
            Variant p = make("struct");
            // Depends on column and row but not on the sheet, so equal cells of two sheets share a
            // position and differ in their absolute name.
            node(p).props()["x"] = Variant(int32_t(col * 2258));
            node(p).props()["y"] = Variant(int32_t(row * 452));
            return p;
        }
        if (how == CallKind::Method && (member == "setvalue" || member == "setstring" || member == "setformula")) {
            if (args.size() != 1) throw telvar::office::AutomationError("fake office: one argument expected");
            CellContent c{member == "setvalue" ? CellContent::Value
                          : member == "setstring" ? CellContent::String
                                                  : CellContent::Formula, 0, {}};
            if (c.kind == CellContent::Value) {
                // An integer is refused here, so a caller has to send numbers as doubles.
                if (args[0].type() != Variant::Type::Double) throw telvar::office::AutomationError("fake office: double expected");
                c.value = args[0].toDouble();
            } else {
                if (args[0].type() != Variant::Type::String) throw telvar::office::AutomationError("fake office: text expected");
                c.text = args[0].toString();
            }
            // Arguments are checked on any sheet but recorded for the first one alone. The map
            // keeps the last content of a cell, the list keeps repeated writes in order.
            if (ids[1] == 0) {
                doc->cells[{col, row}] = c;
                doc->writes.push_back({{col, row}, c});
            }
            return {};
        }
    } else if (kind == "range") {
        const Box box{ids[2], ids[3], ids[4], ids[5]};
        if (how == CallKind::Put && member == "horijustify") {
            if (args.back().type() != Variant::Type::Int) throw telvar::office::AutomationError("fake office: integer expected");
            doc->justify.emplace_back(box, args.back().toInt());
            return {};
        }
        if (how == CallKind::Put && member == "tableborder") {
            Node& tb = node(args.back());
            // A -1 that remains means the number was not supplied; an empty line name means no
            // line was marked valid.
            BorderStep step{box, "", -1, -1, -1, -1, 0, 0};
            // If several lines are marked valid the last in this list gives its name, and
            // validFlags goes above 1 to show it.
            for (const char* line : {"LeftLine", "RightLine", "TopLine", "BottomLine", "HorizontalLine", "VerticalLine"}) {
                auto flag = tb.props().find(lower(std::string("Is") + line + "Valid"));
                if (flag != tb.props().end() && flag->second.toBool()) {
                    ++step.validFlags;
                    step.line = line;
                    auto l = tb.props().find(lower(line));
                    if (l != tb.props().end()) {
                        auto& lp = node(l->second).props();
                        auto get = [&](const char* k) { return lp.count(k) ? lp[k].toInt() : -1; };
                        step.color = get("color");
                        step.inner = get("innerlinewidth");
                        step.outer = get("outerlinewidth");
                        step.distance = get("linedistance");
                    }
                }
            }
            // Counts flags by the form of their name, whatever their value. The distance flag
            // belongs to no line, so it joins validFlags here: seven flags written with one line
            // True give flagsWritten 7 and validFlags 1.
            for (auto& [k, v] : tb.props())
                if (k.starts_with("is") && k.ends_with("valid")) {
                    ++step.flagsWritten;
                    if (k == "isdistancevalid" && v.toBool()) ++step.validFlags;
                }
            doc->borders.push_back(step);
            return {};
        }
    } else if (kind == "field") {
        if (isMethodOrGet && (member == "propertysetinfo" || member == "getpropertysetinfo")) return make("info", ids);
    } else if (kind == "info") {
        if (member == "haspropertybyname") return Variant(arg(args, 0).toString() == "NumberingType");
    } else if (kind == "families") {
        if (member == "getbyname" && arg(args, 0).toString() == "PageStyles") return make("styles", ids);
    } else if (kind == "styles") {
        if (member == "getbyindex") return make("style", {ids[0], intArg(args, 0)});
    } else if (kind == "style") {
        if (how == CallKind::Put && member == "headerison") {
            if (ids[1] == 0) doc->headerOn = args.back().toBool();
            return {};
        }
        if (isMethodOrGet && member == "rightpageheadercontent") return make("content", {ids[0]});
        // Accepted without a record, because the cursor and text branches note each step as it
        // happens.
        if (how == CallKind::Put && member == "rightpageheadercontent") return {};
    } else if (kind == "content") {
        if (member == "getcentertext") return make("text", ids);
    } else if (kind == "text") {
        if (member == "createtextcursor") return make("cursor", ids);
        if (member == "inserttextcontent") {
            Node& field = node(arg(args, 1));
            std::string type = field.props()["(type)"].toString();
            // Keeps what follows the last dot, so "com.sun.star.text.TextField.PageCount" without
            // a numbering type is noted as "PageCount -". With no dot, rfind plus one wraps to 0
            // and the whole name stays.
            doc->headerSteps.push_back(type.substr(type.rfind('.') + 1) + " " +
                                       (field.props().count("numberingtype") ? field.props()["numberingtype"].toString() : "-"));
            return {};
        }
    } else if (kind == "cursor") {
        if (member == "setstring") {
            doc->headerSteps.push_back("SetString " + arg(args, 0).toString());
            return {};
        }
        if (member == "collapsetoend") {
            doc->headerSteps.push_back("CollapseToEnd");
            return {};
        }
        if (member == "gettext" || member == "text") return make("text", ids);
    }

    // Anything else: properties keep what was put; other calls give a fresh object.
    if (how == CallKind::Put) {
        props[member] = args.back();
        return {};
    }
    // A method call that no branch took also finds a stored property of that name.
    auto it = props.find(member);
    if (it != props.end()) return it->second;
    // The dotted kind matches no branch above, so calls on such an object end up in this same
    // generic part. It isn't stored, so asking again gives another object.
    return make(kind + "." + member, ids);
}

}  // namespace fake_calc
