// The main window: menu, status bar, function tree | (page host / message log).
#pragma once

#include <QDialog>
#include <QMainWindow>

class CCardFileActions;
class QLabel;
class QMenu;
class QSplitter;
class QTimer;
class CFramesDock;
class CLumarcSoftView;
class CViewBottomInfo;
class CViewLeftTree;

inline constexpr const char* kMainCaption = "Lumarc Soft V1.1.04";
inline constexpr int kFrameLeft = 50;
inline constexpr int kFrameTop = 30;
inline constexpr int kFrameWidth = 1280;

// Height of the main window on a screen `screenHeight` pixels tall whose maximised window has a
// client area `fullClientHeight` pixels tall: 800, or less on screens of 800 pixels or fewer.
int FrameHeight(int screenHeight, int fullClientHeight);

class CMainFrame : public QMainWindow {
    Q_OBJECT

  public:
    explicit CMainFrame(QWidget* parent = nullptr);
    ~CMainFrame() override;

    CLumarcSoftView* PageHost() const { return host_; }
    CViewLeftTree* TreeView() const { return tree_; }
    CViewBottomInfo* Log() const { return log_; }
    QSplitter* OuterSplitter() const { return outer_; }
    QSplitter* InnerSplitter() const { return inner_; }
    CFramesDock* FramesDock() const { return frames_; }
    CCardFileActions* CardActions() const { return cardActions_; }

    // What runs on worker threads now: the Card menu's job and the pages' repeat loops.
    QStringList RunningJobs() const;

    // The window's geometry and both splitters, kept in QSettings between runs: saved shortly
    // after each change and when the window closes (a killed program keeps its last state),
    // restored by the program once it is built.
    void SaveWindowState() const;
    bool RestoreWindowState();

  protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

  private:
    void CreateMenus();
    void CreateStatusBar();
    void CreateClient();
    // F6 and Shift+F6: focus the next or previous pane (tree, page, log).
    void FocusPane(int step);
    // Saves the window state once the changes of the moment have settled.
    void ScheduleSave();

    QSplitter* outer_ = nullptr;
    QSplitter* inner_ = nullptr;
    CViewLeftTree* tree_ = nullptr;
    CLumarcSoftView* host_ = nullptr;
    CViewBottomInfo* log_ = nullptr;
    CCardFileActions* cardActions_ = nullptr;
    QMenu* logMenu_ = nullptr;
    QLabel* connection_ = nullptr;
    CFramesDock* frames_ = nullptr;
    QTimer* saveTimer_ = nullptr;
    bool placed_ = false;  // the panes have their start-up or restored sizes
    int startHeight_ = 0;  // the window's height as built, before any resize
};

class CAboutDlg : public QDialog {
    Q_OBJECT

  public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};

// The program icon.
QIcon ProgramIcon();
