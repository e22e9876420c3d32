// The base of every page in the page host: the shared look, the page font, the control table
// and its grid layout.
#pragma once

#include <span>

#include <QColor>
#include <QWidget>

#include "dialog_layout.h"

// Text colour of page backgrounds, static texts and group boxes.
inline constexpr QColor kPageTextColour{41, 101, 132};

class CPageBase : public QWidget {
    Q_OBJECT

  public:
    // `sizeDlu`: the page's template size in dialog units of the page font.
    CPageBase(QWidget* host, const QString& caption, QSize sizeDlu);
    ~CPageBase() override;

    const DialogUnits& Units() const { return units_; }
    QSize SizeDlu() const { return sizeDlu_; }
    // The template size in pixels: where the controls are placed until ArrangeControls.
    QSize DesignSize() const { return units_.ToPixels(sizeDlu_); }

    // The widgets built from the page's table (empty until BuildTable).
    const ControlMap& Controls() const { return controls_; }
    template <typename T>
    T* Control(int id) const {
        return controls_.Get<T>(id);
    }

    // Stops and joins every worker thread of the page. The host calls it on every page before
    // it destroys any; a page with workers overrides it (and calls it from its destructor too).
    virtual void StopWorkers() {}
    // What a worker of the page is doing ("Start Request"), empty when none runs.
    virtual QString RunningJob() const { return {}; }

    // Turns the placed controls (the table's and those the page made itself) into a grid
    // layout that reflows from the page's minimum size up. The host calls it once the page is
    // built; later calls change nothing.
    void ArrangeControls();

    // Gives `widget` (typically a group box) the page's text colour on white.
    static void ApplyPageLook(QWidget* widget);

  protected:
    // Builds `table` into this page; call once from the page's constructor. The texts are
    // translated in the context of the page's class name.
    const ControlMap& BuildTable(std::span<const ControlSpec> table);

  private:
    QSize sizeDlu_;
    DialogUnits units_;
    ControlMap controls_;
};
