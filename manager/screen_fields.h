#pragma once
// The fields a screen shows and M edits, one table per screen in screen
// order: the label, M's prompt, where the record keeps the field, the value
// as shown. Loading, showing, editing and saving all walk the same table.
#include <span>
#include <string>
#include <string_view>

#include "console/console.h"
#include "manager/frame.h"
#include "manager/record_screen.h"
#include "storage/record_file.h"
#include "storage/records.h"

namespace zolt::manager {

template <class Values>
struct ScreenField {
    std::string_view label;
    std::string_view prompt;
    Field field;
    std::string Values::*value;
};

// Reads a slot into the record; ends at a step, so a scan polls the traps
// after every record.
template <class Record>
int16_t readRecord(int fileNumber, int32_t slot, Record& record) {
    RecordFile::read(fileNumber, slot, record.data());
    console().step();
    return record.code();
}

// The code and the shown texts from the record, each with all its stored bytes.
template <class Record, class Values>
void loadFields(const Record& record, Values& values, std::span<const ScreenField<Values>> fields) {
    values.code = record.code();
    for (const ScreenField<Values>& f : fields) values.*f.value = record.text(f.field);
}

// The data area blanked, then from its top row the code line and each field
// (label, then value and a line end: a value too long for its row goes on
// into the next, and the labels after it follow it down).
template <class Values>
void showFields(int dataRows, std::string_view codeLabel, const Values& values,
                std::span<const ScreenField<Values>> fields) {
    auto& con = console();
    con.locate(frame::kDataTopRow, 1);
    for (int row = 0; row < dataRows; ++row) con.writeText(std::string(frame::kDataWidth, ' '), true);

    con.locate(frame::kDataTopRow, 1);
    con.writeText(codeLabel);
    con.writeNumber(values.code, true);
    for (const ScreenField<Values>& f : fields) {
        con.writeText(f.label);
        con.writeText(values.*f.value, true);
    }
    con.writeText("", true);
}

// M's typing of each field in screen order (Enter keeps a value).
template <class Values>
void editFields(RecordScreen& screen, Values& values, std::span<const ScreenField<Values>> fields) {
    for (const ScreenField<Values>& f : fields) screen.editField(f.prompt, values.*f.value);
}

// The shown code and texts into the record buffer; other fields stay as it holds them.
template <class Record, class Values>
void saveFields(Record& record, const Values& values, std::span<const ScreenField<Values>> fields) {
    record.setCode(integerField(values.code));
    for (const ScreenField<Values>& f : fields) record.setText(f.field, values.*f.value);
}

}  // namespace zolt::manager
