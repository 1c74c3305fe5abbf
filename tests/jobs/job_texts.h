/*
 * Holds the job texts that the tests in test_job_file.cpp compare against. SampleText is the exact
 * bytes a save of the sample job must produce, and the same text must read back into that job.
 * refusedJobs() pairs each unusable input with the one error line that parseJob must return when
 * the text is read under the name "j.ztjob". Both live in an anonymous namespace, so each file
 * that includes them gets its own copy.
 */
#pragma once

// Job texts of the tests, kept apart from the test class: moc cannot read raw strings that
// hold quotes.
#include <QByteArray>

#include <vector>

namespace {

// Keys are sorted, the indent is two spaces, and the text ends with a newline. textAndBack
// compares a save with it byte for byte, so any change in whitespace or order fails that test. The
// escaped quotes and non-ASCII letters check that text fields survive a save and a read unchanged.
inline const char SampleText[] = R"({
  "format": 1,
  "name": "Lot 4712",
  "objects": [
    {
      "fields": {
        "Active": false,
        "Text": "Lot \"4712\" é ß"
      },
      "kind": "text",
      "number": 2
    },
    {
      "fields": {
        "Active": true,
        "Count": 100,
        "Max": 9999
      },
      "kind": "counter",
      "number": 3
    }
  ],
  "parameters": {
    "Edge": true,
    "StartDelay": -5
  },
  "print": true,
  "printFile": "LABEL",
  "printFileSource": "files/label.zt"
}
)";


// One row of the refused test: the input and the message expected for it.
struct RefusedJob {
    // The data row's name, a string literal that stays valid after the vector is gone.
    const char *row;
    // The bytes given to parseJob.
    QByteArray text;
    // The whole expected message in UTF-8, beginning with the file name the test passes in.
    const char *message;
};

// Rows built with `with` already hold every required key, so only the added key can be at fault.
// Where a message lists the keys, kinds, fields or parameters, it must match that list word for
// word.
inline std::vector<RefusedJob> refusedJobs()
{
    // The smallest job that is accepted. For example, with(R"("print": "yes")") gives {"format":
    // 1, "name": "J", "printFile": "LABEL", "print": "yes"}.
    const QByteArray head = R"("format": 1, "name": "J", "printFile": "LABEL")";
    // Captures head by reference. This is only safe because every call happens inside the return
    // statement below, while head still exists.
    const auto with = [&head](const char *more) { return "{" + head + ", " + QByteArray(more) + "}"; };
    // In "not JSON", the input is 13 bytes long, so the object is cut off at byte 13, just past
    // the last comma.
    return {
        {"not JSON", QByteArray("{\"format\": 1,"),
         "j.ztjob: not JSON: unterminated object at byte 13"},
        {"not an object", QByteArray("[1]"),
         "j.ztjob: not a job: a JSON object is wanted"},
        {"format", QByteArray(R"({"format": 2, "name": "J", "printFile": "L"})"),
         "j.ztjob: format: 2 is not a format this program reads (1)"},
        {"no format", QByteArray(R"({"name": "J", "printFile": "L"})"),
         "j.ztjob: format: missing"},
        {"no print file", QByteArray(R"({"format": 1, "name": "J"})"),
         "j.ztjob: printFile: missing"},
        {"print file with #", QByteArray(R"({"format": 1, "name": "J", "printFile": "A#B"})"),
         "j.ztjob: printFile: \"#\" ends a message at the controller."},
        {"unknown key", with(R"("lot": 5)"),
         "j.ztjob: lot: not a key of a job; it has format, name, description, "
         "printFile, printFileSource, objects, parameters, print"},
        {"unknown kind", with(R"("objects": [{"kind": "label", "number": 1, "fields": {}}])"),
         "j.ztjob: objects[0] kind: \"label\" is not a kind; the kinds are text, "
         "counter, time, date, barcode, logo"},
        {"unknown field", with(R"("objects": [{"kind": "text", "number": 2, "fields": {"Txt": "a"}}])"),
         "j.ztjob: objects[0] (text 2) Txt: not a field the controller takes for a text object; it takes "
         "Active, Text"},
        {"field the kind has not", with(R"("objects": [{"kind": "counter", "number": 1, "fields": {"Text": "a"}}])"),
         "j.ztjob: objects[0] (counter 1) Text: not a field the controller takes for a counter object; it "
         "takes Active, Decimals, Count, Direction, Leadin, Max, Min, Repeat"},
        {"read-only field", with(R"("objects": [{"kind": "text", "number": 2, "fields": {"Name": "a"}}])"),
         "j.ztjob: objects[0] (text 2) Name: not a field the controller takes for a text object; it takes "
         "Active, Text"},
        {"text for a number", with(R"("objects": [{"kind": "counter", "number": 1, "fields": {"Max": "9"}}])"),
         "j.ztjob: objects[0] (counter 1) Max: a whole number from -2147483648 to 2147483647 is wanted"},
        {"number too large", with(R"("objects": [{"kind": "counter", "number": 1, "fields": {"Count": 2147483648}}])"),
         "j.ztjob: objects[0] (counter 1) Count: a whole number from -2147483648 to 2147483647 is wanted"},
        {"fraction", with(R"("objects": [{"kind": "counter", "number": 1, "fields": {"Count": 1.5}}])"),
         "j.ztjob: objects[0] (counter 1) Count: a whole number from -2147483648 to 2147483647 is wanted"},
        {"number for a flag", with(R"("objects": [{"kind": "text", "number": 2, "fields": {"Active": 1}}])"),
         "j.ztjob: objects[0] (text 2) Active: true or false is wanted"},
        {"text the controller cannot carry", with(R"("objects": [{"kind": "text", "number": 2, "fields": {"Text": "Lot#5"}}])"),
         "j.ztjob: objects[0] (text 2) Text: \"#\" ends a message at the controller."},
        {"object twice", with(R"("objects": [{"kind": "text", "number": 2, "fields": {}}, {"kind": "text", "number": 2, "fields": {}}])"),
         "j.ztjob: objects[1] (text 2): the job sets this object twice"},
        {"no number", with(R"("objects": [{"kind": "text", "fields": {}}])"),
         "j.ztjob: objects[0] number: an object number from 0 up is wanted"},
        {"unknown parameter", with(R"("parameters": {"Tickle": true})"),
         "j.ztjob: parameters Tickle: not a parameter the controller takes; it "
         "takes StartDelay, Edge, Endless, FireMode, Position, Velocity"},
        {"fire mode", with(R"("parameters": {"FireMode": 2})"),
         "j.ztjob: parameters FireMode: 0 (velocity) or 1 (position) is wanted"},
        {"print not a flag", with(R"("print": "yes")"),
         "j.ztjob: print: true or false is wanted"},
    };
}

} // namespace
