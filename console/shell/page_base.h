// The base of every page in the page host: the shared look, the page font, dialog-unit
// geometry, the control table and re-centring in the host.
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

    // The widgets built from the page's table (empty until BuildTable).
    const ControlMap& Controls() const { return controls_; }
    template <typename T>
    T* Control(int id) const {
        return controls_.Get<T>(id);
    }

    // Stops and joins every worker thread of the page. The host calls it on every page before
    // it destroys any; a page with workers overrides it (and calls it from its destructor too).
    virtual void StopWorkers() {}

    // Centres the page in its host, keeping its top-left corner inside the host.
    void Recentre();

    // Gives `widget` (typically a group box) the page's text colour on white.
    static void ApplyPageLook(QWidget* widget);

  protected:
    // Builds `table` into this page; call once from the page's constructor.
    const ControlMap& BuildTable(std::span<const ControlSpec> table);

    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    QSize sizeDlu_;
    DialogUnits units_;
    ControlMap controls_;
};

