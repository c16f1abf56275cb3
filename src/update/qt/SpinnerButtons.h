#pragma once
// A small pair of arrow buttons: the left one steps +1 (back), the right one
// -1 (forward), the way the screenshot keys step.
#include <QWidget>

class QToolButton;

namespace vornix {

class SpinnerButtons : public QWidget {
    Q_OBJECT
public:
    explicit SpinnerButtons(QWidget* parent = nullptr);

    QToolButton* BackButton() const { return back_; }
    QToolButton* ForwardButton() const { return forward_; }

signals:
    void stepped(int d);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QToolButton* back_;
    QToolButton* forward_;
};

}  // namespace vornix
