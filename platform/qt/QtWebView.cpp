/*
 * Shows HTML as rich text in a plain label and answers each address load with a failure. The label
 * is made for the first text and reused after that.
 */
#include "platform/qt/QtWebView.h"

#include <QLayout>
#include <QTimer>

namespace kavex::qt {

void QtWebView::loadAddress(const std::string& /*address*/) {
    // Without a web engine every load fails, as it would offline.
    QTimer::singleShot(0, container_, [this] {
        // Runs from the event loop after loadAddress() has returned, and so reports to the
        // delegate set by then.
        if (delegate_ != nullptr) {
            delegate_->didFailLoadWithError(this, "no web engine");
        }
    });
}

void QtWebView::loadHTMLString(const std::string& html) {
    showPlain(QString::fromStdString(html));
}

void QtWebView::showPlain(const QString& text) {
    if (!container_) {
        return;
    }
    // The guarded pointer turns null if the label is destroyed, and the next text then makes a new
    // one.
    if (!plain_) {
        plain_ = new QLabel(container_);
        plain_->setObjectName(QStringLiteral("plainWebView"));
        plain_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
        plain_->setTextFormat(Qt::RichText);
        plain_->setMargin(8);
        plain_->setAutoFillBackground(true);
        plain_->setStyleSheet(QStringLiteral("background: white; color: black;"));
        if (container_->layout() != nullptr) {
            container_->layout()->addWidget(plain_);
        }
    }
    plain_->setText(text);
    plain_->show();
}

}  // namespace kavex::qt
