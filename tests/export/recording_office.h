#pragma once
// A recording stand-in for the office's service manager and the objects it
// leads to. Every late-bound call on any of its objects is written to one log
// as a line: "label.Member(args)" for a method call, "label.Member" for a
// property get, "label.Member = value" for a put. While alive it is what
// "com.sun.star.ServiceManager" creates.

#include "platform/office/automation.h"

#include <functional>
#include <map>
#include <utility>
#include <memory>
#include <string>
#include <vector>

namespace fake {

class RecordingOffice;

class FakeObject : public telvar::office::Object {
public:
    using Answer = std::function<telvar::office::Variant(FakeObject& self, const std::string& member,
                                                     std::span<const telvar::office::Variant> args)>;
    FakeObject(RecordingOffice& office, std::string label, Answer answer = {});

    telvar::office::Variant invoke(std::string_view name, telvar::office::CallKind kind,
                               std::span<const telvar::office::Variant> args) override;

    const std::string& label() const { return label_; }
    // The last value put to a member (matched without regard to case).
    const telvar::office::Variant& property(const std::string& member) const;
    std::map<std::string, telvar::office::Variant> properties;  // lower-case member names

private:
    RecordingOffice& office_;
    std::string label_;
    Answer answer_;
};

// Renders a value the way the log shows it.
std::string Render(const telvar::office::Variant& v);

class RecordingOffice {
public:
    RecordingOffice();
    ~RecordingOffice();
    RecordingOffice(const RecordingOffice&) = delete;
    RecordingOffice& operator=(const RecordingOffice&) = delete;

    std::vector<std::string> log;
    int managersCreated = 0;
    int sheetCount = 3;
    // A call whose log line starts with this text fails (after being logged).
    std::string failOn;
    // Every object made, to check that temporaries are released.
    std::vector<std::weak_ptr<FakeObject>> made;

    // Makes the service manager fail to be created, as with no office.
    bool noOffice = false;
    // Whether the text fields a document makes have the NumberingType property.
    bool fieldsHaveNumberingType = true;

    std::vector<std::string> take() { return std::exchange(log, {}); }
    std::shared_ptr<FakeObject> find(const std::string& label) const;  // a live object by label
    bool alive(const std::string& labelPrefix) const;                  // any live object so labelled

    telvar::office::Variant make(std::string label, FakeObject::Answer answer = {});

private:
    friend class FakeObject;
    int documents_ = 0;
    int counter_ = 0;
    telvar::office::Variant manager();
    telvar::office::Variant document();
    telvar::office::Variant sheet(int index, const std::string& doc);
    telvar::office::Variant cell(int col, int row, const std::string& sheet);
    telvar::office::Variant pageStyle(int index, const std::string& doc);
    telvar::office::Variant content(const std::string& group, const std::string& style);
    telvar::office::Variant text(const std::string& label);
};

}  // namespace fake
