/*
 * Records what a data set does as plain text lines, so that tests can compare the order of calls
 * with a list of strings. The spy link and the hooked events write to a log the caller passes in,
 * usually the data set's own, where they mix with the entries the data set writes itself. Set up
 * the data first, then attach the link and the events, and clear the log last.
 */
#pragma once

// What the data-set tests share: a link that writes what it hears into a log, the data set's
// events written into the same log, and a small table of people.

#include "support/ArrayDataSet.h"
#include "support/Printers.h"

#include "platform/DB.h"

#include <QStringList>

#include <memory>
#include <vector>

namespace nux::test {

// Turns each notification it overrides into one log line and does nothing else, so it never alters
// the behaviour being watched. It keeps a reference to the log, which must outlive the link.
class TSpyLink : public plat::TDataLink {
public:
    explicit TSpyLink(QStringList& log, QString name = QStringLiteral("link"))
        : FLog(log), FName(std::move(name)) {}

    using plat::TDataLink::SetBufferCount;

protected:
    // The flag is written as a number, so opening gives ActiveChanged(1) and closing
    // ActiveChanged(0).
    void ActiveChanged() override { write(QStringLiteral("ActiveChanged(%1)").arg(Active())); }
    void DataSetChanged() override { write(QStringLiteral("DataSetChanged")); }
    void DataSetScrolled(int distance) override {
        write(QStringLiteral("DataSetScrolled(%1)").arg(distance));
    }
    void EditingChanged() override { write(QStringLiteral("EditingChanged(%1)").arg(Editing())); }
    void LayoutChanged() override { write(QStringLiteral("LayoutChanged")); }
    void RecordChanged(plat::TField* field) override {
        write(QStringLiteral("RecordChanged(%1)").arg(field ? field->FieldName() : QStringLiteral("nil")));
    }
    void UpdateData() override { write(QStringLiteral("UpdateData")); }
    void CheckBrowseMode() override { write(QStringLiteral("CheckBrowseMode")); }

private:
    void write(const QString& entry) {
        // A link with the default name writes bare entries. One named "grid" would write
        // "grid:UpdateData", which keeps several links apart in a shared log.
        FLog.append(FName == QLatin1String("link") ? entry : FName + QLatin1Char(':') + entry);
    }
    QStringList& FLog;
    QString FName;
};

// Writes every Before/After event of the data set into log.
inline void HookEvents(plat::TDataSet& dataSet, QStringList& log) {
    const std::pair<plat::TDataSetNotifyEvent*, const char*> events[] = {
        {&dataSet.BeforeOpen, "BeforeOpen"},       {&dataSet.AfterOpen, "AfterOpen"},
        {&dataSet.BeforeClose, "BeforeClose"},     {&dataSet.AfterClose, "AfterClose"},
        {&dataSet.BeforeInsert, "BeforeInsert"},   {&dataSet.AfterInsert, "AfterInsert"},
        {&dataSet.BeforeEdit, "BeforeEdit"},       {&dataSet.AfterEdit, "AfterEdit"},
        {&dataSet.BeforePost, "BeforePost"},       {&dataSet.AfterPost, "AfterPost"},
        {&dataSet.BeforeCancel, "BeforeCancel"},   {&dataSet.AfterCancel, "AfterCancel"},
        {&dataSet.BeforeDelete, "BeforeDelete"},   {&dataSet.AfterDelete, "AfterDelete"},
        {&dataSet.BeforeScroll, "BeforeScroll"},   {&dataSet.AfterScroll, "AfterScroll"},
        {&dataSet.BeforeRefresh, "BeforeRefresh"}, {&dataSet.AfterRefresh, "AfterRefresh"},
    };
    // Handlers are added, not assigned. Each keeps a reference to log, so log has to live as long
    // as the events can fire.
    for (const auto& [event, name] : events)
        event->Add([&log, name](plat::TDataSet&) { log.append(QString::fromLatin1(name)); });
}

// Only the entries that start with one of the prefixes.
inline QStringList Only(const QStringList& log, const QStringList& prefixes) {
    QStringList result;
    for (const QString& entry : log)
        for (const QString& prefix : prefixes)
            if (entry.startsWith(prefix)) {
                result.append(entry);
                // One match is enough. Without the break an entry matching two prefixes would be
                // listed twice.
                break;
            }
    return result;
}

// Row i is {i, "Pi", i * 10}, so record 3 is 3, P3 and 30. The result is open, stands on its first
// record and has an empty log. A count of 0 gives an open data set without rows.
inline std::unique_ptr<TArrayDataSet> MakePeople(int count, plat::TComponent* owner = nullptr) {
    auto dataSet = std::make_unique<TArrayDataSet>(
        std::vector<TArrayColumn>{{QStringLiteral("ID"), plat::ftInteger},
                                  {QStringLiteral("NAME"), plat::ftWideString, 10},
                                  {QStringLiteral("AMOUNT"), plat::ftBCD, 4}},
        owner);
    dataSet->SetName(QStringLiteral("People"));
    dataSet->Open();
    std::vector<std::vector<plat::Variant>> rows;
    for (int i = 1; i <= count; ++i)
        rows.push_back({i, QStringLiteral("P%1").arg(i), plat::Currency::FromInt64(i * 10)});
    dataSet->AppendRows(rows);
    dataSet->First();
    dataSet->ClearLog();
    return dataSet;
}

// Persistent fields for the people's columns, added to the closed data set.
inline void AddPeopleFields(plat::TDataSet& dataSet) {
    dataSet.AddField<plat::TIntegerField>(QStringLiteral("ID"));
    dataSet.AddField<plat::TWideStringField>(QStringLiteral("NAME"))->SetSize(10);
    dataSet.AddField<plat::TBCDField>(QStringLiteral("AMOUNT"));
}

// The ID of the active record.
inline int CurrentId(plat::TDataSet& dataSet) {
    // Reads through the field, so inside a TActiveBufferScope it gives the ID of the scope's
    // buffer, not that of the cursor's record.
    return dataSet.FieldByName(QStringLiteral("ID"))->AsInteger();
}

} // namespace nux::test
