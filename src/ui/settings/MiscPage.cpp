#include "settings/MiscPage.h"

#include <QGroupBox>
#include <QVBoxLayout>

#include "core/RegistryKey.h"
#include "core/Settings.h"
#include "settings/SettingsIds.h"
#include "settings/SoftKeyBar.h"

namespace DorvexMobile {

using namespace SettingsIds;

MiscPage::MiscPage(dvx::Host& host, QWidget* parent)
    : SettingsPage(Resource::MiscPage, QStringLiteral("Misc"), host, parent) {
    auto* layout = new QVBoxLayout(this);
    auto* exit = new QGroupBox(QStringLiteral("Exit"), this);
    auto* exitLayout = new QVBoxLayout(exit);
    unload_ = new QCheckBox(QStringLiteral("Unload from device memory on exit"), exit);
    unload_->setObjectName(IdName(Control::UnloadOnExit));
    prompt_ = new QCheckBox(QStringLiteral("Prompt before unloading from memory"), exit);
    prompt_->setObjectName(IdName(Control::PromptBeforeUnload));
    exitLayout->addWidget(unload_);
    exitLayout->addWidget(prompt_);
    layout->addWidget(exit);
    layout->addStretch(1);

    const bool leaves = dvx::Settings::ReadExitLeaves() != 0;
    unload_->setChecked(leaves);
    prompt_->setChecked(leaves && dvx::Settings::ReadAskBeforeExit() != 0);
    prompt_->setEnabled(leaves);
    connect(unload_, &QCheckBox::toggled, this, [this](bool checked) {
        prompt_->setEnabled(checked);
        if (!checked) prompt_->setChecked(false);
    });
}

bool MiscPage::ValidateAndSave() {
    dvx::RegistryKey key;
    if (!key.Open()) return Refuse(unload_);
    key.WriteNumber(dvx::Settings::kExitLeaves, unload_->isChecked() ? 1 : 0);
    key.WriteNumber(dvx::Settings::kAskBeforeExit, prompt_->isChecked() ? 1 : 0);
    return Accept();
}

}  // namespace DorvexMobile
