// Connections made from signature strings fail with no more than a warning from Qt. While the
// whole main window is built, a folder shown in the browser, two images opened in the editor and
// every tool of both columns set up, no such warning may appear; the live objects then cast as
// the style sheet and the code expect.
#include "ui/MainWindow.h"

#include "app/UIStateStore.h"
#include "session/EditorSession.h"
#include "ui/BrowserStatusBar.h"
#include "ui/CommandHandlerLinks.h"
#include "ui/EditorStatusBar.h"
#include "ui/Tool.h"
#include "ui/ToolHeader.h"
#include "ui/lists/BaseListItem.h"
#include "ui/organiser/PresetsTool.h"
#include "ui/organiser/SnapshotsTool.h"
#include "ui/organiser/SortingTool.h"
#include "ui/toolbars/BrowserToolbar.h"
#include "ui/toolbars/ClientToolbar.h"
#include "ui/toolbars/EditorToolbar.h"
#include "ui/variants/VariantsList.h"
#include "ui/variants/VariantsToolbar.h"
#include "ui/views/VideoPlayer.h"
#include "ui/workspaces/ClientPanel.h"
#include "ui/workspaces/PresetsPanel.h"
#include "ui/workspaces/SnapshotsPanel.h"
#include "ui/workspaces/ToolsPanel.h"
#include "ui/workspaces/UtilityPanel.h"

#include "MainWindowXApplication.h"
#include "session/SessionTestSupport.h"
#include "support/TestEnvironment.h"

#include <QHBoxLayout>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>

using namespace lumivant;

const auto* const xApplication = ::testing::AddGlobalTestEnvironment(new test::MainWindowXApplication);

namespace {

// Records every message of Qt's connection code, from any thread, and hands each message on.
class ConnectionWarnings {
public:
    ConnectionWarnings() {
        current_ = this;
        previous_ = qInstallMessageHandler(&record);
    }
    ~ConnectionWarnings() {
        qInstallMessageHandler(previous_);
        current_ = nullptr;
    }
    QStringList messages() const {
        QMutexLocker lock(&mutex_);
        return messages_;
    }

private:
    static void record(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        ConnectionWarnings* self = current_;
        if (text.contains(QLatin1String("QObject::connect")) || text.contains(QLatin1String("QObject::disconnect"))) {
            QMutexLocker lock(&self->mutex_);
            self->messages_ << text;
        }
        if (self->previous_) self->previous_(type, context, text);
    }

    static inline ConnectionWarnings* current_ = nullptr;
    QtMessageHandler previous_ = nullptr;
    mutable QMutex mutex_;
    QStringList messages_;
};

// Built again beside the window, so that each is set up whichever workspace or panel the window
// shows: the editor's tools column (sixteen tools, each set up as its container sets it up), client
// area and utility strip, the bars, the variants view, both editor side panels; and what no
// workspace holds: the video player, the presets tool and the browser's sorting tool.
struct WorkspaceContents : QWidget {
    WorkspaceContents() {
        auto* layout = new QHBoxLayout(this);
        auto* centre = new QVBoxLayout;
        for (QWidget* bar : std::initializer_list<QWidget*>{new BrowserToolbar, new EditorToolbar, new ClientToolbar,
                                                            new VariantsToolbar})
            centre->addWidget(bar);
        centre->addWidget(new ClientPanel);
        centre->addWidget(new UtilityPanel);
        // Shown only in the variants workspace, for the browser's chosen image.
        auto* variants = new VariantsList;
        variants->setVisible(false);
        centre->addWidget(variants);
        centre->addWidget(new VideoPlayer);
        centre->addWidget(new BrowserStatusBar);
        centre->addWidget(new EditorStatusBar);
        layout->addLayout(centre);
        layout->addWidget(new PresetsPanel);
        layout->addWidget(new SnapshotsPanel);
        add<SortingTool>(StylingCode::Single);
        add<PresetsTool>(StylingCode::Single);
        layout->addWidget(new ToolsPanel);
    }
    template <class T> void add(StylingCode styling) {
        auto* tool = new T(styling);
        tool->init();
        layout()->addWidget(tool);
    }
};

class ConnectionWarningsTest : public ::testing::Test {
protected:
    void SetUp() override {
        UIStateStore& store = UIStateStore::instance();
        store.uiState().workspace = workspaces::browser;
        store.uiState().window = UIState::Window{};
    }
    void TearDown() override {
        EditorSession::instance().clearDocuments();
        EXPECT_TRUE(test::pumpUntil([] {
            EditorSession::instance().purgeRetiredRenderers();
            return EditorSession::instance().retiredRenderers().empty();
        }));
    }
};

QString joined(const QStringList& messages) {
    return messages.join(QLatin1Char('\n'));
}

} // namespace

// The handler sees what it is there for: a slot declared as a plain method cannot be named.
TEST_F(ConnectionWarningsTest, SeesAStringConnectionToAMethodThatIsNoSlot) {
    ConnectionWarnings warnings;
    SnapshotsTool tool(StylingCode::Single);
    EXPECT_FALSE(QObject::connect(tool.header(), SIGNAL(clicked()), &tool, SLOT(init())));
    EXPECT_TRUE(QObject::connect(tool.header(), SIGNAL(clicked()), &tool, SLOT(handleHeaderClicked())));
    ASSERT_FALSE(warnings.messages().isEmpty());
    EXPECT_TRUE(warnings.messages().front().contains("No such slot lumivant::SnapshotsTool::init()"))
        << joined(warnings.messages()).toStdString();
}

TEST_F(ConnectionWarningsTest, NoneWhileTheWholeWindowIsBuiltAndEveryToolSetUp) {
    ConnectionWarnings warnings;
    const std::filesystem::path folder = test::makeTempDir("connection-warnings");
    const std::vector<std::string> images = {test::writeTestJpeg(folder, "a.jpg"),
                                             test::writeTestJpeg(folder, "b.jpg")};

    auto window = std::make_unique<MainWindow>();
    window->initialize();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->complete(); }, 120000));
    WorkspaceContents contents;
    contents.resize(1600, 900);
    contents.show();
    QApplication::processEvents();

    // The folder shown in the browser, then both images in the editor.
    links::openFilesInEditor(images);
    EditorSession& session = EditorSession::instance();
    ASSERT_TRUE(test::pumpUntil([&] {
        const Document* current = session.currentDocument();
        return session.documents().size() == 2 && current != nullptr && current->renderer != nullptr &&
               current->renderer->isIdle();
    })) << "both images open in the editor";
    EXPECT_TRUE(UIStateStore::instance().isEditorWorkspace());
    QTest::qWait(200);

    EXPECT_TRUE(warnings.messages().isEmpty()) << joined(warnings.messages()).toStdString();

    // The live objects answer casts by their class names.
    std::set<std::string> tools;
    int cells = 0;
    QList<QObject*> objects = window->findChildren<QObject*>() + contents.findChildren<QObject*>();
    objects << window.get();
    for (QObject* object : objects) {
        const QByteArray name = object->metaObject()->className();
        if (!name.startsWith("lumivant::")) continue;
        EXPECT_EQ(object->qt_metacast(nullptr), nullptr) << name.constData();
        EXPECT_EQ(object->qt_metacast(name.constData()), object) << name.constData();
        if (name.endsWith("Tool") && name != "lumivant::Tool") {
            EXPECT_NE(qobject_cast<Tool*>(object), nullptr) << name.constData();
            tools.insert(name.mid(int(std::strlen("lumivant::"))).toStdString());
        }
        if (name.endsWith("Item") && name != "lumivant::BaseListItem") {
            EXPECT_NE(qobject_cast<BaseListItem*>(object), nullptr) << name.constData();
            ++cells;
        }
    }
    const std::set<std::string> everyTool = {
        "RawSettingsTool", "CropTool", "FilmDeveloperTool", "FilmCompressionTool", "ExpandTool", "FilmProfileTool",
        "PrintTool", "ColorHeadTool", "SourceTool", "FilmGrainTool", "HalationTool", "BloomTool", "FilmDamageTool",
        "OverscanTool", "VignetteTool", "OutputTool", "FiltersTool", "FolderListTool", "SortingTool", "ProjectTool",
        "SnapshotsTool", "PresetsTool"};
    const auto listed = [](const std::set<std::string>& names) {
        std::string text;
        for (const std::string& name : names) text += name + ' ';
        return text;
    };
    EXPECT_EQ(listed(tools), listed(everyTool));
    EXPECT_GE(cells, 2) << "the film strip's two cells at least";
}
