#pragma once
#include <QCheckBox>
#include <QSpinBox>

#include "settings/CheckRow.h"
#include "settings/SettingsPage.h"

namespace DorvexMobile {

// "Misc": what Exit does, how often the open window synchronises by itself, and whether the
// desktop hears of new activity. The question before leaving only applies when Exit leaves.
class MiscPage : public SettingsPage {
    Q_OBJECT
public:
    MiscPage(dvx::Host& host, QWidget* parent);
    bool ValidateAndSave() override;

    QCheckBox* UnloadOnExit() const { return unload_->Box(); }
    QCheckBox* PromptBeforeUnload() const { return prompt_->Box(); }
    // Minutes between automatic synchronisations; 0 is off.
    QSpinBox* AutoSyncMinutes() const { return autoSync_; }
    QCheckBox* NotifyActivity() const { return notify_->Box(); }

private:
    CheckRow* unload_;
    CheckRow* prompt_;
    QSpinBox* autoSync_;
    CheckRow* notify_;
};

}  // namespace DorvexMobile
