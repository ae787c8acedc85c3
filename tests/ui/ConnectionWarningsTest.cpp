// Connections made from signature strings fail with no more than a warning from Qt. While the
// whole main window is built, a folder shown in the browser, two images opened in the editor and
// every tool of both columns set up, no such warning may appear; the live objects then cast as
// the style sheet and the code expect.
#include "ui/MainWindow.h"

#include "app/UIStateStore.h"
#include "session/EditorSession.h"
#include "ui/CommandHandlerLinks.h"
#include "ui/Tool.h"
#include "ui/ToolHeader.h"
#include "ui/crop/CropWrapper.h"
#include "ui/lists/BaseListItem.h"
#include "ui/lists/BrowserImageList.h"
#include "ui/lists/FilmStrip.h"
#include "ui/lists/PresetList.h"
#include "ui/organiser/FunctionPanel_Browser.h"
#include "ui/organiser/ProjectPanel.h"
#include "ui/organiser/SnapshotsTool.h"
#include "ui/organiser/SortingTool.h"
#include "ui/tools/BloomTool.h"
#include "ui/tools/ColorHeadTool.h"
#include "ui/tools/CropTool.h"
#include "ui/tools/ExpandTool.h"
#include "ui/tools/FilmCompressionTool.h"
#include "ui/tools/FilmDamageTool.h"
#include "ui/tools/FilmDeveloperTool.h"
#include "ui/tools/FilmGrainTool.h"
#include "ui/tools/FilmProfileTool.h"
#include "ui/tools/HalationTool.h"
#include "ui/tools/OutputTool.h"
#include "ui/tools/OverscanTool.h"
#include "ui/tools/PrintTool.h"
#include "ui/tools/RawSettingsTool.h"
#include "ui/tools/SourceTool.h"
#include "ui/tools/VignetteTool.h"
#include "ui/views/EditorImageView.h"
#include "ui/views/HistogramInspector.h"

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

#include <memory>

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

// Every tool of the editor's column and of the browser's and editor's side panels, each set up as
// its container sets it up.
struct EveryTool : QWidget {
    EveryTool() {
        auto* layout = new QVBoxLayout(this);
        add<RawSettingsTool>(StylingCode::Top);
        add<CropTool>(StylingCode::Bottom);
        add<FilmDeveloperTool>(StylingCode::Top);
        add<FilmCompressionTool>(StylingCode::Middle);
        add<ExpandTool>(StylingCode::Middle);
        add<FilmProfileTool>(StylingCode::Middle);
        add<PrintTool>(StylingCode::Middle);
        add<ColorHeadTool>(StylingCode::Middle);
        add<SourceTool>(StylingCode::Bottom);
        add<FilmGrainTool>(StylingCode::Top);
        add<HalationTool>(StylingCode::Middle);
        add<BloomTool>(StylingCode::Middle);
        add<FilmDamageTool>(StylingCode::Middle);
        add<OverscanTool>(StylingCode::Middle);
        add<VignetteTool>(StylingCode::Middle);
        add<OutputTool>(StylingCode::Bottom);
        add<SnapshotsTool>(StylingCode::Single);
        add<SortingTool>(StylingCode::Single);
        layout->addStretch();
    }
    template <class T> void add(StylingCode styling) {
        auto* tool = new T(styling);
        tool->init();
        layout()->addWidget(tool);
    }
};

// The panels, lists and views the workspaces hold, beside the tools.
struct WorkspaceContents : QWidget {
    WorkspaceContents() {
        auto* layout = new QHBoxLayout(this);
        layout->addWidget(new FunctionPanel_Browser);
        layout->addWidget(new ProjectPanel);
        layout->addWidget(new BrowserImageList(this));
        auto* centre = new QVBoxLayout;
        centre->addWidget(new EditorImageView);
        centre->addWidget(new CropWrapper);
        centre->addWidget(new FilmStrip);
        centre->addWidget(new HistogramInspector);
        layout->addLayout(centre);
        layout->addWidget(new PresetList);
        layout->addWidget(new EveryTool);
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->browserWorkspace() != nullptr; }));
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
    int tools = 0;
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
            ++tools;
        }
        if (name.endsWith("Item") && name != "lumivant::BaseListItem") {
            EXPECT_NE(qobject_cast<BaseListItem*>(object), nullptr) << name.constData();
            ++cells;
        }
    }
    EXPECT_GE(tools, 18);
    EXPECT_GE(cells, 2) << "the film strip's two cells at least";
}
