#pragma once
// A caption that looks like a web link and reports its target when clicked,
// or when Space or Enter is pressed on it (Tab reaches it).
#include <QLabel>
#include <QString>

namespace vornix {

class HyperlinkLabel : public QLabel {
    Q_OBJECT
public:
    explicit HyperlinkLabel(QWidget* parent = nullptr);

    void SetTarget(const QString& target) { target_ = target; }
    QString Target() const { return target_; }

signals:
    void activated(const QString& target);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString target_;
};

}  // namespace vornix
