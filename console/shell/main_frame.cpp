#include "main_frame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTreeWidget>

#include "bottom_info.h"
#include "busy.h"
#include "connection_state.h"
#include "dialog_layout.h"
#include "frame_trace.h"
#include "left_tree.h"
#include "page_base.h"
#include "page_host.h"
#include "pages/memory/card_file_actions.h"
#include "result_log.h"

namespace {

constexpr int kTreeWidth = 180;
constexpr int kHostHeight = 600;
constexpr int kLogHeight = 100;

}  // namespace

int FrameHeight(int screenHeight, int fullClientHeight) {
    if (screenHeight > 800) {
        return 800;
    }
    return 800 - (screenHeight - fullClientHeight) / 2;
}

QIcon ProgramIcon() {
    // The installed theme's icon when there is one, so window and launcher match.
    QIcon bundled;
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        bundled.addFile(QStringLiteral(":/icons/hicolor/%1x%1/apps/lumarc.png").arg(size));
    }
    return QIcon::fromTheme(QStringLiteral("lumarc"), bundled);
}

CMainFrame::CMainFrame(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("mainFrame"));
    setWindowTitle(QString::fromUtf8(kMainCaption));
    setWindowIcon(ProgramIcon());

    int height = 800;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // A maximised window's client area: the work area less the caption.
        const int caption = style()->pixelMetric(QStyle::PM_TitleBarHeight);
        height = FrameHeight(screen->geometry().height(),
                             screen->availableGeometry().height() - caption);
    }
    move(kFrameLeft, kFrameTop);
    resize(kFrameWidth, height);

    CreateMenus();
    CreateStatusBar();
    CreateClient();

    // The views' first update: the tree is filled, then the host creates its pages.
    tree_->Populate();
    host_->CreatePages();

    auto* next = new QShortcut(QKeySequence(Qt::Key_F6), this);
    connect(next, &QShortcut::activated, this, [this] { FocusPane(1); });
    auto* previous = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F6), this);
    connect(previous, &QShortcut::activated, this, [this] { FocusPane(-1); });
}

void CMainFrame::FocusPane(int step) {
    QWidget* page = host_->CurrentPage();
    const QWidget* panes[] = {tree_, page != nullptr ? static_cast<QWidget*>(page) : host_, log_};
    int current = 0;
    for (int i = 0; i < 3; ++i) {
        const QWidget* focus = QApplication::focusWidget();
        if (focus != nullptr && (focus == panes[i] || panes[i]->isAncestorOf(focus))) {
            current = i;
            break;
        }
    }
    const int target = (current + step + 3) % 3;
    if (target == 0) {
        tree_->Tree()->setFocus(Qt::ShortcutFocusReason);
    } else if (target == 2) {
        log_->setFocus(Qt::ShortcutFocusReason);
    } else if (page != nullptr) {
        // The first control of the page that takes the keyboard.
        QWidget* first = page->nextInFocusChain();
        while (first != page && (!page->isAncestorOf(first) || !first->isVisible() ||
                                 !first->isEnabled() || !(first->focusPolicy() & Qt::TabFocus))) {
            first = first->nextInFocusChain();
        }
        (first != page ? first : page)->setFocus(Qt::ShortcutFocusReason);
    }
}

CMainFrame::~CMainFrame() {
    // Workers stop before any window they log to or read from goes away.
    host_->StopAllWorkers();
    cardActions_->Stop();
}

void CMainFrame::CreateMenus() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    QAction* exit = file->addAction(QStringLiteral("E&xit"));
    exit->setObjectName(QStringLiteral("actionExit"));
    exit->setStatusTip(QStringLiteral("Quit the application"));
    connect(exit, &QAction::triggered, this, &QWidget::close);

    QMenu* view = menuBar()->addMenu(tr("&View"));
    view->setObjectName(QStringLiteral("menuView"));
    frames_ = new CFramesDock(this);
    addDockWidget(Qt::BottomDockWidgetArea, frames_);
    frames_->hide();  // off by default
    QAction* framesAction = frames_->toggleViewAction();
    framesAction->setObjectName(QStringLiteral("actionFrames"));
    framesAction->setStatusTip(tr("Show the frames exchanged with the reader as they pass"));
    view->addAction(framesAction);
    InstallFrameTrace();

    // Filled in by CreateClient once the log exists.
    logMenu_ = menuBar()->addMenu(tr("&Log"));
    logMenu_->setObjectName(QStringLiteral("menuLog"));

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    QAction* about = help->addAction(QStringLiteral("&About LumarcSoft..."));
    about->setObjectName(QStringLiteral("actionAbout"));
    about->setStatusTip(
        QStringLiteral("Display program information, version number and copyright"));
    connect(about, &QAction::triggered, this, [this] {
        CAboutDlg dialog(this);
        dialog.exec();
    });

    cardActions_ = new CCardFileActions(this);
    cardActions_->AddMenu(menuBar());
}

void CMainFrame::CreateStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("statusBar"));
    // The message pane falls back to "Ready" whenever a menu prompt goes away.
    connect(bar, &QStatusBar::messageChanged, bar, [bar](const QString& message) {
        if (message.isEmpty()) {
            bar->showMessage(ReadyText());
        }
    });
    bar->showMessage(ReadyText());
    SetBusyStatusBar(bar);
    // Lock-key indicators are left out: there is no portable way to read the lock state.
    connection_ = new QLabel(bar);
    connection_->setObjectName(QStringLiteral("connectionStatus"));
    connection_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    bar->addPermanentWidget(connection_);
    CConnectionState& state = CConnectionState::Instance();
    connection_->setText(state.Text());
    connect(&state, &CConnectionState::Changed, connection_,
            [this] { connection_->setText(CConnectionState::Instance().Text()); });
}

void CMainFrame::CreateClient() {
    outer_ = new QSplitter(Qt::Horizontal, this);
    outer_->setObjectName(QStringLiteral("outerSplitter"));
    outer_->setChildrenCollapsible(false);
    tree_ = new CViewLeftTree(outer_);

    inner_ = new QSplitter(Qt::Vertical, outer_);
    inner_->setObjectName(QStringLiteral("innerSplitter"));
    inner_->setChildrenCollapsible(false);
    host_ = new CLumarcSoftView(inner_);
    log_ = new CViewBottomInfo(inner_);

    outer_->addWidget(tree_);
    outer_->addWidget(inner_);
    inner_->addWidget(host_);
    inner_->addWidget(log_);
    outer_->setStretchFactor(0, 0);
    outer_->setStretchFactor(1, 1);
    // As with the static splitters, the last pane takes up a change of the window's size.
    inner_->setStretchFactor(0, 0);
    inner_->setStretchFactor(1, 1);
    outer_->setSizes({kTreeWidth, std::max(1, width() - kTreeWidth)});
    inner_->setSizes({kHostHeight, kLogHeight});
    setCentralWidget(outer_);

    connect(tree_, &CViewLeftTree::ItemChosen, host_, &CLumarcSoftView::ShowPageForText);
    WatchForBusyHandlers(host_);

    logMenu_->addActions(log_->LogActions());

    // The log exists before any page, so pages may log from their construction on.
    SetLogWindow(log_);
    AppendInfo("Welcome to use Lumarc.");
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    // Nothing is ever saved, so closing never asks.
    event->accept();
}

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("aboutDialog"));
    setWindowTitle(QStringLiteral("About LumarcSoft"));
    QFont dialogFont = font();
    dialogFont.setPointSize(8);
    setFont(dialogFont);
    const DialogUnits units = DialogUnits::ForFont(dialogFont);
    setFixedSize(units.ToPixels(QSize(170, 62)));

    auto* icon = new QLabel(this);
    icon->setPixmap(ProgramIcon().pixmap(32, 32));
    icon->setGeometry(units.ToPixels(14, 14, 21, 20));

    auto* version = new QLabel(QStringLiteral("LumarcSoft, Version 1.1.04"), this);
    version->setObjectName(QStringLiteral("aboutVersion"));
    version->setGeometry(units.ToPixels(42, 14, 114, 8));
    auto* maker = new QLabel(QStringLiteral("Contactless reader and card test console"), this);
    maker->setObjectName(QStringLiteral("aboutMaker"));
    maker->setGeometry(units.ToPixels(42, 26, 114, 8));

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("aboutOk"));
    ok->setDefault(true);
    ok->setGeometry(units.ToPixels(113, 41, 50, 14));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}
