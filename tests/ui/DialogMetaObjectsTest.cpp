// The meta-objects of the dialogs, the toast, the preference pages and the update service: the
// names the style sheet and casts match, and the toast's slots, which its timers reach by name.
#include "ui/BatchProgressDialog.h"
#include "ui/BatchSettingsDialog.h"
#include "ui/HotkeyListWidget.h"
#include "ui/MessageDialog.h"
#include "ui/MetadataDialog.h"
#include "ui/Notification.h"
#include "ui/PresetInfoDialog.h"
#include "ui/SettingsDialog.h"
#include "ui/SettingsPages.h"
#include "ui/widgets/BaseDialog.h"

#include "app/UpdateCheckService.h"

#include "MetaObjectTable.h"

#include <gtest/gtest.h>

using namespace lumivant;

// Hands one table to test::expectMetaObjects, where a row pairs a meta-object with its namespaced
// class name, its expected base and the methods listed for it, then checks one signal's parameter
// name separately. The rows use staticMetaObject, so no dialog, page or service is constructed. A
// class that lost its Q_OBJECT macro would give its base's inherited meta-object here, and its row
// would then carry the wrong name.
TEST(MetaObjects, DialogsToastPagesAndUpdateService) {
    // SettingsSection has a row of its own and is also the expected base of the six page rows.
    const QMetaObject* section = &SettingsSection::staticMetaObject;
    test::expectMetaObjects({
        {&MessageDialog::staticMetaObject, "lumivant::MessageDialog", &BaseDialog::staticMetaObject, {}},
        {&MetadataDialog::staticMetaObject, "lumivant::MetadataDialog", &BaseDialog::staticMetaObject, {}},
        {&PresetInfoDialog::staticMetaObject, "lumivant::PresetInfoDialog", &BaseDialog::staticMetaObject, {}},
        {&SettingsDialog::staticMetaObject, "lumivant::SettingsDialog", &QDialog::staticMetaObject, {}},
        {&BatchSettingsDialog::staticMetaObject, "lumivant::BatchSettingsDialog", &QDialog::staticMetaObject, {}},
        {&BatchProgressDialog::staticMetaObject, "lumivant::BatchProgressDialog", &QDialog::staticMetaObject, {}},
        {section, "lumivant::SettingsSection", &QWidget::staticMetaObject, {}},
        {&Section_GPU::staticMetaObject, "lumivant::Section_GPU", section, {}},
        {&Section_Maintenance::staticMetaObject, "lumivant::Section_Maintenance", section, {}},
        {&Section_FilmProfiles::staticMetaObject, "lumivant::Section_FilmProfiles", section, {}},
        {&Section_Hotkeys::staticMetaObject, "lumivant::Section_Hotkeys", section, {}},
        {&Section_SoftwareUpdate::staticMetaObject, "lumivant::Section_SoftwareUpdate", section, {}},
        {&Section_Experimental::staticMetaObject, "lumivant::Section_Experimental", section, {}},
        {&Notification::staticMetaObject,
         "lumivant::Notification",
         &QWidget::staticMetaObject,
         {{"fadeOut()", QMetaMethod::Slot, QMetaMethod::Private},
          {"updatePosition()", QMetaMethod::Slot, QMetaMethod::Private}}},
        {&HotkeyListWidget::staticMetaObject, "lumivant::HotkeyListWidget", &QWidget::staticMetaObject, {}},
        {&UpdateCheckService::staticMetaObject,
         "lumivant::UpdateCheckService",
         &QObject::staticMetaObject,
         {{"updateStateChanged(bool)", QMetaMethod::Signal, QMetaMethod::Public},
          {"checkCompleted()", QMetaMethod::Signal, QMetaMethod::Public}}},
    });
    // methodOffset() skips what is inherited from QObject and gives the index of the first method
    // the service itself declares. Signals are numbered in declaration order, so
    // updateStateChanged(bool) has to stay declared before checkCompleted().
    const QMetaObject& service = UpdateCheckService::staticMetaObject;
    // The signature in the table holds types only, so a renamed parameter would pass there and is
    // caught here.
    EXPECT_EQ(service.method(service.methodOffset()).parameterNames(), QList<QByteArray>{"available"});
}
