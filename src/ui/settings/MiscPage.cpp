/*
 * Builds the Misc page in three groups: two exit check rows, a spin box for the automatic
 * synchronisation interval, and a notification check row. The constructor reads their values from
 * dvx::Settings; ValidateAndSave writes all four back each time, whether or not anything changed.
 * The prompt row depends on the unload row: it is disabled and unchecked whenever unloading is
 * off, both at load and on each toggle.
 */
#include "settings/MiscPage.h"

#include <algorithm>

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "core/RegistryKey.h"
#include "core/Settings.h"
#include "settings/SettingsIds.h"
#include "widgets/SoftKeyBar.h"

namespace DorvexMobile {

using namespace SettingsIds;

MiscPage::MiscPage(dvx::Host& host, QWidget* parent)
    : SettingsPage(Resource::MiscPage, QStringLiteral("Misc"), host, parent) {
    auto* layout = new QVBoxLayout(this);
    auto* exit = new QGroupBox(QStringLiteral("Exit"), this);
    auto* exitLayout = new QVBoxLayout(exit);
    unload_ = new CheckRow(QStringLiteral("Unload from device memory on exit"), Control::UnloadOnExit, exit);
    prompt_ = new CheckRow(QStringLiteral("Prompt before unloading from memory"), Control::PromptBeforeUnload, exit);
    exitLayout->addWidget(unload_);
    exitLayout->addWidget(prompt_);
    layout->addWidget(exit);
    auto* sync = new QGroupBox(QStringLiteral("Synchronisation"), this);
    auto* syncLayout = new QHBoxLayout(sync);
    autoSync_ = new QSpinBox(sync);
    autoSync_->setObjectName(QStringLiteral("autosyncMinutes"));
    // 1440 minutes is one day; 0 is shown as "never" through the special value text.
    autoSync_->setRange(0, 1440);
    autoSync_->setSpecialValueText(QStringLiteral("never"));
    // The stored count is clamped before the cast, so a large unsigned value such as 5000 shows as
    // 1440 instead of reaching setValue as an out-of-range or negative int.
    autoSync_->setValue(static_cast<int>(std::min<std::uint32_t>(dvx::Settings::ReadAutoSync(), 1440)));
    syncLayout->addWidget(new QLabel(QStringLiteral("Synchronise every"), sync));
    syncLayout->addWidget(autoSync_);
    syncLayout->addWidget(new QLabel(QStringLiteral("minutes"), sync));
    syncLayout->addStretch(1);
    layout->addWidget(sync);
    auto* news = new QGroupBox(QStringLiteral("Notifications"), this);
    auto* newsLayout = new QVBoxLayout(news);
    notify_ = new CheckRow(QStringLiteral("Notify me of new activity"), Control::NotifyActivity, news);
    newsLayout->addWidget(notify_);
    layout->addWidget(news);
    layout->addStretch(1);

    const bool leaves = dvx::Settings::ReadExitLeaves() != 0;
    UnloadOnExit()->setChecked(leaves);
    // A stored ask-before-exit is ignored when Exit does not leave, so the prompt box is never
    // shown checked while disabled.
    PromptBeforeUnload()->setChecked(leaves && dvx::Settings::ReadAskBeforeExit() != 0);
    prompt_->setEnabled(leaves);
    NotifyActivity()->setChecked(dvx::Settings::ReadNotifyActivity() != 0);
    // Keeps the same rule while the user edits: unchecking unload also clears the prompt, so
    // saving then writes 0 for it.
    connect(UnloadOnExit(), &QCheckBox::toggled, this, [this](bool checked) {
        prompt_->setEnabled(checked);
        if (!checked) PromptBeforeUnload()->setChecked(false);
    });
}

bool MiscPage::ValidateAndSave() {
    dvx::RegistryKey key;
    // When the settings key cannot be opened, nothing is written and the page refuses with focus
    // on the unload box.
    if (!key.Open()) return Refuse(UnloadOnExit());
    key.WriteNumber(dvx::Settings::kExitLeaves, UnloadOnExit()->isChecked() ? 1 : 0);
    key.WriteNumber(dvx::Settings::kAskBeforeExit, PromptBeforeUnload()->isChecked() ? 1 : 0);
    // The spin box holds 0 to 1440, so this cast keeps the value unchanged.
    key.WriteNumber(dvx::Settings::kAutoSync, static_cast<std::uint32_t>(autoSync_->value()));
    key.WriteNumber(dvx::Settings::kNotifyActivity, NotifyActivity()->isChecked() ? 1 : 0);
    return Accept();
}

}  // namespace DorvexMobile
