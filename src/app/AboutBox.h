#pragma once
// A small window about the program: modeless, without owner, gone on a click.
#include <QWidget>

namespace vornix {

class AboutBox final : public QWidget {
    Q_OBJECT
public:
    AboutBox();

    // Shows the one about box, creating it on first use.
    static AboutBox* Open();

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

}  // namespace vornix
