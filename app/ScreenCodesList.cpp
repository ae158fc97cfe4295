#include "app/ScreenCodesList.h"

#include <QListWidget>

namespace kodeon {

namespace {

// An entry shows this many characters of a code's text at most; the rest is in its tool tip.
constexpr int kShownCharacters = 200;

QString oneLine(const QString& text) {
    QString line = text.simplified();
    if (line.size() > kShownCharacters) {
        line = line.left(kShownCharacters) + QChar(0x2026);
    }
    return line;
}

} // namespace

ScreenCodesList::ScreenCodesList(QWidget* parent)
    : QDockWidget(tr("屏幕上读到的码"), parent), list_(new QListWidget(this)) {
    setObjectName(QStringLiteral("ScreenCodes"));
    setFeatures(QDockWidget::DockWidgetClosable);
    setAllowedAreas(Qt::BottomDockWidgetArea);
    list_->setObjectName(QStringLiteral("screenCodeList"));
    list_->setTextElideMode(Qt::ElideRight);
    list_->setUniformItemSizes(true);
    setWidget(list_);
    connect(list_, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { emit chosen(list_->row(item)); });
    connect(list_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { emit chosen(list_->row(item)); });
    hide();
}

void ScreenCodesList::showCodes(const QList<ScreenCode>& codes) {
    codes_ = codes;
    list_->clear();
    for (const ScreenCode& code : codes) {
        auto* item = new QListWidgetItem(oneLine(code.readable), list_);
        item->setToolTip(code.readable);
    }
    if (codes.size() < 2) {
        hide();
        return;
    }
    list_->setCurrentRow(0);
    // As tall as five entries at most (more scroll): the browser keeps its room.
    const int rows = static_cast<int>(std::min<qsizetype>(codes.size(), 5));
    list_->setFixedHeight(rows * list_->sizeHintForRow(0) + 2 * list_->frameWidth());
    show();
}

} // namespace kodeon
