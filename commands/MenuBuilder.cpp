#include "commands/MenuBuilder.h"

#include "commands/CommandManager.h"
#include "commands/Menu.h"
#include "ui/widgets/MenuAction.h"

#include <QMenuBar>
#include <QPoint>
#include <QPointer>

namespace lumivant::menu {

namespace {

bool shows(const Predicate& isVisible, const MenuContext& context) { return !isVisible || isVisible(context); }

// The item's own arguments, with the context's values in the fields the item leaves absent.
CommandArgs mergedArgs(const MenuItem& item, const MenuContext& context) {
    CommandArgs args = item.args;
    if (item.useContextArgs) {
        if (!args.item) args.item = context.item;
        if (!args.entry) args.entry = context.entry;
        if (!args.project) args.project = context.project;
        if (!args.preset) args.preset = context.preset;
    }
    return args;
}

// An entry's own rules: a checked rule makes the action checkable whatever its result, an enabled
// rule replaces the state the action has.
void applyCheckedAndEnabled(QAction* action, const Predicate& isChecked, const Predicate& isEnabled,
                            const MenuContext& context) {
    if (isChecked) {
        action->setCheckable(true);
        action->setChecked(isChecked(context));
    }
    if (isEnabled) {
        action->setEnabled(isEnabled(context));
    }
}

// The action of a command entry, before it joins a menu; null for an unknown command.
MenuAction* commandAction(const MenuItem& item, const CommandArgs& args, const MenuContext& context) {
    MenuAction* action = CommandManager::instance().createMenuAction(item.key, args);
    if (action == nullptr) {
        return nullptr;
    }
    if (item.text) {
        action->setText(item.text(context));
    }
    applyCheckedAndEnabled(action, item.isChecked, item.isEnabled, context);
    if (const auto role = qtMenuRole(item.role)) {
        action->setMenuRole(*role);
    }
    return action;
}

// An action entry's action, child of the menu; onTriggered sees the context as it is now.
void addOwnAction(QMenu* menu, const ActionItem& item, const MenuContext& context) {
    auto* action = new QAction(item.text, menu);
    applyCheckedAndEnabled(action, item.isChecked, item.isEnabled, context);
    if (item.onTriggered) {
        QObject::connect(action, &QAction::triggered, menu,
                         [onTriggered = item.onTriggered, context] { onTriggered(context); });
    }
    menu->addAction(action);
}

void addGenerated(QMenu* menu, const Generator& generator, const MenuContext& context) {
    if (!generator) {
        return;
    }
    for (const MenuItem& item : generator(context)) {
        addCommandItem(menu, item, context);
    }
}

} // namespace

std::optional<QAction::MenuRole> qtMenuRole(MenuRole role) {
    switch (role) {
    case MenuRole::Preferences:
        return QAction::PreferencesRole;
    case MenuRole::About:
        return QAction::AboutRole;
    case MenuRole::Quit:
        return QAction::QuitRole;
    case MenuRole::ApplicationSpecific:
        return QAction::ApplicationSpecificRole;
    default:
        return std::nullopt;
    }
}

Menu* buildMenu(QWidget* parent, const MenuDefinition& definition, const MenuContext& context) {
    auto* menu = new Menu(parent);
    for (const MenuEntry& entry : definition.entries) {
        addEntry(menu, entry, context);
    }
    return menu;
}

void exec(QWidget* owner, const MenuDefinition& definition, const QPoint& globalPosition, const MenuContext& context) {
    // Deleted once closed: kept, every opening would leave a menu and its actions under the owner,
    // each action still refreshed by its command. Guarded: an entry may take the owner with it.
    QPointer<Menu> menu = buildMenu(owner, definition, context);
    menu->exec(globalPosition);
    delete menu.data();
}

QMenu* addMenuBarMenu(QMenuBar* bar, const MenuDefinition& definition) {
    QMenu* menu = bar->addMenu(definition.title);
    const MenuContext context{};
    for (const MenuEntry& entry : definition.entries) {
        if (const auto* item = std::get_if<MenuItem>(&entry)) {
            addMenuBarCommandItem(menu, *item, context);
        } else if (const auto* action = std::get_if<ActionItem>(&entry)) {
            addMenuBarActionItem(menu, *action, context);
        } else if (std::holds_alternative<Separator>(entry)) {
            menu->addSeparator();
        }
    }
    return menu;
}

void addEntry(QMenu* menu, const MenuEntry& entry, const MenuContext& context) {
    std::visit(
        [&](const auto& kind) {
            using Kind = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<Kind, MenuItem>) {
                addCommandItem(menu, kind, context);
            } else if constexpr (std::is_same_v<Kind, ActionItem>) {
                addActionItem(menu, kind, context);
            } else if constexpr (std::is_same_v<Kind, SubMenu>) {
                addSubMenu(menu, kind, context);
            } else if constexpr (std::is_same_v<Kind, Separator>) {
                addSeparator(menu, kind, context);
            } else {
                addDynamicItems(menu, kind, context);
            }
        },
        static_cast<const MenuEntry::variant&>(entry));
}

void addCommandItem(QMenu* menu, const MenuItem& item, const MenuContext& context) {
    if (!shows(item.isVisible, context)) {
        return;
    }
    if (MenuAction* action = commandAction(item, mergedArgs(item, context), context)) {
        action->setParent(menu);
        menu->addAction(action);
    }
}

void addActionItem(QMenu* menu, const ActionItem& item, const MenuContext& context) {
    if (shows(item.isVisible, context)) {
        addOwnAction(menu, item, context);
    }
}

void addSubMenu(QMenu* menu, const SubMenu& subMenu, const MenuContext& context) {
    if (!shows(subMenu.isVisible, context)) {
        return;
    }
    auto* child = new Menu(menu);
    child->setTitle(subMenu.title);
    for (const MenuEntry& entry : subMenu.entries) {
        addEntry(child, entry, context);
    }
    addGenerated(child, subMenu.generator, context);
    menu->addMenu(child);
}

void addSeparator(QMenu* menu, const Separator& separator, const MenuContext& context) {
    if (shows(separator.isVisible, context)) {
        menu->addSeparator();
    }
}

void addDynamicItems(QMenu* menu, const DynamicItems& dynamic, const MenuContext& context) {
    addGenerated(menu, dynamic.generator, context);
}

void addMenuBarCommandItem(QMenu* menu, const MenuItem& item, const MenuContext& context) {
    // Lives as long as the bar: no parent, as the bar's menus hold their actions for the whole run.
    if (MenuAction* action = commandAction(item, item.args, context)) {
        menu->addAction(action);
    }
}

void addMenuBarActionItem(QMenu* menu, const ActionItem& item, const MenuContext& context) {
    addOwnAction(menu, item, context);
}

} // namespace lumivant::menu
