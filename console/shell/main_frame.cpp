#include "main_frame.h"

#include <algorithm>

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
#include <QSettings>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "bottom_info.h"
#include "busy.h"
#include "connection_state.h"
#include "dialog_layout.h"
#include "frame_trace.h"
#include "lazy_icon.h"
#include "left_tree.h"
#include "message_box.h"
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
    static const QIcon icon = [] {
        QMap<int, QString> files;
        for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
            files.insert(size, QStringLiteral(":/icons/hicolor/%1x%1/apps/lumarc.png").arg(size));
        }
        return QIcon::fromTheme(QStringLiteral("lumarc"), LazyIcon(files));
    }();
    return icon;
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
    startHeight_ = height;

    CreateMenus();
    CreateStatusBar();
    CreateClient();

    saveTimer_ = new QTimer(this);
    saveTimer_->setSingleShot(true);
    // A drag sends many changes: one save after it pauses.
    saveTimer_->setInterval(250);
    connect(saveTimer_, &QTimer::timeout, this, &CMainFrame::SaveWindowState);
    connect(outer_, &QSplitter::splitterMoved, this, &CMainFrame::ScheduleSave);
    connect(inner_, &QSplitter::splitterMoved, this, &CMainFrame::ScheduleSave);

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
    QMenu* file = menuBar()->addMenu(tr("&File"));
    QAction* exit = file->addAction(tr("E&xit"));
    exit->setObjectName(QStringLiteral("actionExit"));
    exit->setStatusTip(tr("Quit the application"));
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

    QMenu* help = menuBar()->addMenu(tr("&Help"));
    QAction* about = help->addAction(tr("&About LumarcSoft..."));
    about->setObjectName(QStringLiteral("actionAbout"));
    about->setStatusTip(tr("Display program information, version number and copyright"));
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
    // A larger window gives the page most of the new height and the log some of it.
    inner_->setStretchFactor(0, 3);
    inner_->setStretchFactor(1, 1);
    outer_->setSizes({kTreeWidth, std::max(1, width() - kTreeWidth)});
    inner_->setSizes({kHostHeight, kLogHeight});
    setCentralWidget(outer_);

    connect(tree_, &CViewLeftTree::ItemChosen, host_, &CLumarcSoftView::ShowPageForText);
    WatchForBusyHandlers(host_);

    logMenu_->addActions(log_->LogActions());

    // The log exists before any page, so pages may log from their construction on.
    SetLogWindow(log_);
    AppendInfo(tr("Welcome to use Lumarc."));
}

QStringList CMainFrame::RunningJobs() const {
    QStringList jobs;
    if (cardActions_->Running()) {
        jobs << cardActions_->RunningTitle();
    }
    return jobs + host_->RunningJobs();
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    // No document is ever saved; only a job on the reader makes closing ask.
    const QString jobs = RunningJobs().join(QStringLiteral(", "));
    if (!jobs.isEmpty()) {
        const MessageRequest question{
            tr("Still running: %1.\n"
               "Stop it and close the window? It stops between two blocks, and the message log "
               "says what it did.")
                .arg(jobs),
            QString(), MsgButtons::YesNo, MsgIcon::Question, MsgAnswer::No};
        if (AskMessage(this, question) != MsgAnswer::Yes) {
            AppendInfo(tr("Not closed: %1 goes on").arg(jobs));
            event->ignore();
            return;
        }
        AppendInfo(tr("Closing the window: stopping %1").arg(jobs));
        cardActions_->Stop();
        host_->StopAllWorkers();
        AppendInfo(tr("Stopped: %1").arg(jobs));
    }
    saveTimer_->stop();
    SaveWindowState();
    event->accept();
}

void CMainFrame::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    ScheduleSave();
}

void CMainFrame::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    ScheduleSave();
}

void CMainFrame::ScheduleSave() {
    // Only a window the operator sees has a state worth keeping.
    if (saveTimer_ != nullptr && isVisible()) {
        saveTimer_->start();
    }
}

void CMainFrame::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!placed_) {
        // The page pane starts at its stated height in a window of the start-up size; later
        // changes of the window's size are shared by the stretch factors.
        // Once the window's own layout has settled.
        placed_ = true;
        QTimer::singleShot(0, this, [this] {
            // A window made taller or shorter before it first shows shares the difference as
            // the stretch factors do, three parts to the page and one to the log.
            const int total = inner_->height() - inner_->handleWidth();
            const int host =
                std::clamp(kHostHeight + (height() - startHeight_) * 3 / 4, 1, total - 1);
            inner_->setSizes({host, std::max(1, total - host)});
        });
    }
}

void CMainFrame::SaveWindowState() const {
    QSettings settings;
    settings.beginGroup(QStringLiteral("MainWindow"));
    settings.setValue(QStringLiteral("geometry"), saveGeometry());
    settings.setValue(QStringLiteral("outerSplitter"), outer_->saveState());
    settings.setValue(QStringLiteral("innerSplitter"), inner_->saveState());
}

bool CMainFrame::RestoreWindowState() {
    QSettings settings;
    settings.beginGroup(QStringLiteral("MainWindow"));
    const QByteArray geometry = settings.value(QStringLiteral("geometry")).toByteArray();
    if (geometry.isEmpty()) {
        return false;  // first run: the window keeps its start-up place and size
    }
    const bool restored = restoreGeometry(geometry);
    placed_ = true;
    outer_->restoreState(settings.value(QStringLiteral("outerSplitter")).toByteArray());
    inner_->restoreState(settings.value(QStringLiteral("innerSplitter")).toByteArray());
    return restored;
}

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("aboutDialog"));
    setWindowTitle(tr("About LumarcSoft"));
    QFont dialogFont = font();
    dialogFont.setPointSize(8);
    setFont(dialogFont);
    const DialogUnits units = DialogUnits::ForFont(dialogFont);
    // The template's size is the least it takes; the texts widen it as they need, whole.
    setMinimumSize(units.ToPixels(QSize(170, 62)));

    auto* icon = new QLabel(this);
    icon->setPixmap(ProgramIcon().pixmap(32, 32));
    icon->setAlignment(Qt::AlignTop);
    auto* version = new QLabel(tr("LumarcSoft, Version 1.1.04"), this);
    version->setObjectName(QStringLiteral("aboutVersion"));
    auto* maker = new QLabel(tr("Contactless reader and card test console"), this);
    maker->setObjectName(QStringLiteral("aboutMaker"));
    auto* ok = new QPushButton(tr("OK"), this);
    ok->setObjectName(QStringLiteral("aboutOk"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* texts = new QVBoxLayout;
    texts->addWidget(version);
    texts->addWidget(maker);
    texts->addStretch();
    auto* top = new QHBoxLayout;
    top->addWidget(icon);
    top->addSpacing(units.X(7));
    top->addLayout(texts, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    auto* all = new QVBoxLayout(this);
    all->setContentsMargins(units.X(14), units.Y(14), units.X(7), units.Y(7));
    all->addLayout(top, 1);
    all->addLayout(buttons);
    all->setSizeConstraint(QLayout::SetMinimumSize);
}
