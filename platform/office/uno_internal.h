#pragma once
// Shared between the session and the object layer of the UNO backend.

#include <rtl/ustring.hxx>

#include <memory>
#include <string>
#include <string_view>

namespace telvar::office::detail {

// The office's texts are UTF-16; ours in a Variant are UTF-8.
inline std::string toUtf8(const rtl::OUString& s) { return std::string(s.toUtf8().getStr()); }
inline rtl::OUString fromUtf8(std::string_view s) {
    return rtl::OUString(s.data(), static_cast<sal_Int32>(s.size()), RTL_TEXTENCODING_UTF8);
}

// The object layer's share of the session (uno_backend.cpp): the local
// services, the per-type tables and the live office objects.
struct ObjectLayer;
struct ObjectLayerDeleter {
    // Lets go of everything first; objects that outlive the layer fail
    // their next call.
    void operator()(ObjectLayer* layer) const;
};
using ObjectLayerPtr = std::unique_ptr<ObjectLayer, ObjectLayerDeleter>;
ObjectLayerPtr NewObjectLayer();

// Every live object and every cache lets go of its UNO references; the
// objects fail their next call. Runs before a connection or the runtime
// closes.
void ReleaseObjects(ObjectLayer& layer);

// The open session's object layer; raises AutomationError when none is open.
ObjectLayer& Objects();

}  // namespace telvar::office::detail
