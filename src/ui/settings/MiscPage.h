#pragma once
#include <QCheckBox>

#include "settings/CheckRow.h"
#include "settings/SettingsPage.h"

namespace DorvexMobile {

// "Misc": what Exit does. The question before leaving only applies when Exit leaves.
class MiscPage : public SettingsPage {
    Q_OBJECT
public:
    MiscPage(dvx::Host& host, QWidget* parent);
    bool ValidateAndSave() override;

    QCheckBox* UnloadOnExit() const { return unload_->Box(); }
    QCheckBox* PromptBeforeUnload() const { return prompt_->Box(); }

private:
    CheckRow* unload_;
    CheckRow* prompt_;
};

}  // namespace DorvexMobile
