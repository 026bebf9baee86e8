/*
 * Builds the application's frameless message and question dialogs and decides how each is shown.
 * The message entry points first pass the text through skipped(), which can answer without showing
 * anything. Waiting boxes go through runBlocking, which positions the box, records it for tests
 * and runs it through DialogTestSeam; openMessage instead shows a box that deletes itself on
 * close. A standard button stores itself and ends the dialog with its StandardButton value, while
 * the close button ends it with -1, which runBlocking turns into Cancel. The shown list collects a
 * record of a box only while a test seam is set.
 */
#include "MyMessageBox.h"
#include "ui_MyMessageBox.h"

#include "DialogTestSeam.h"
#include "MessageBoxButtons.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTextDocument>
#include <QTextOption>
#include <QtDebug>
#include <QtMath>

namespace {

using Seam = DialogTestSeam<MyMessageBox>;

// A function-local static, built on first use and shared by every box until clearShownBoxes.
QList<MyMessageBox::Shown> &shownList()
{
    static QList<MyMessageBox::Shown> shown;
    return shown;
}

} // namespace

MyMessageBox::MyMessageBox(QWidget *parent, const QString &title, const QString &text,
                           const QString &confirmText, const QString &cancelText,
                           QDialogButtonBox::StandardButtons buttons,
                           QDialogButtonBox::StandardButton defaultButton)
    : QDialog(parent), ui(new Ui::MyMessageBox)
{
    // The button box itself stays hidden. MessageBoxButtons::fillRow gets it together with
    // ui->horizontalLayout, where the visible row is.
    m_buttonBox = new QDialogButtonBox(this);
    m_buttonBox->hide();
    ui->setupUi(this);

    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    // Window-modal by default; the message entry points raise a box without a customer-service
    // link to application-modal.
    setWindowModality(Qt::WindowModal);
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowTitle(title);

    MessageBoxButtons::fillRow(m_buttonBox, buttons, ui->horizontalLayout);

    // The body comes last because setBodyText sizes the dialog to the text.
    setDefaultButton(defaultButton);
    setButtonTexts(confirmText, cancelText);
    setBodyText(text);

    setModal(true);
    raise();
    activateWindow();

    connect(m_buttonBox, &QDialogButtonBox::clicked, this, &MyMessageBox::onButtonClicked);
    // Links never open; a click reaches onActTextClicked, which does nothing.
    ui->textBrowser->setOpenLinks(false);
    ui->textBrowser->setOpenExternalLinks(false);
    connect(ui->textBrowser, &QTextBrowser::anchorClicked, this, &MyMessageBox::onActTextClicked);
}

MyMessageBox::~MyMessageBox()
{
    delete ui;
}

void MyMessageBox::setButtonTexts(const QString &confirmText, const QString &cancelText)
{
    MessageBoxButtons::setTexts(m_buttonBox, confirmText, cancelText);
}

void MyMessageBox::setBodyText(const QString &text)
{
    QTextDocument *doc = ui->textBrowser->document();
    QTextOption option = doc->defaultTextOption();
    option.setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    option.setTextDirection(Qt::LeftToRight);
    doc->setDefaultTextOption(option);
    ui->textBrowser->setText(text);
    // The body height is fixed first, then adjustSize fits the dialog around it.
    fitBodyHeight();
    adjustSize();
}

void MyMessageBox::setBodyTextColor(const QColor &color)
{
    // Replaces the browser's whole style sheet, with the color written as #rrggbb.
    ui->textBrowser->setStyleSheet(
        QStringLiteral("border:none;background-color:transparent;font-size: 14px;font-family: 微软雅黑;color: %1;")
            .arg(color.name()));
}

void MyMessageBox::fitBodyHeight()
{
    QTextDocument *doc = ui->textBrowser->document();
    doc->adjustSize();
    QScrollBar *bar = ui->textBrowser->verticalScrollBar();
    // The scroll range plus one page is the text's height at the width it was laid out at, plus 10
    // px. Example: maximum 40 and pageStep 60 give 110.
    const int height = bar->maximum() + bar->pageStep() + 10;

    // That counts the lines of the text wrapped at its own ideal width. Wrapped at the body's
    // real width a long text can take more lines, and would be cut off: then the body grows to
    // hold them. The frame's own layout places the body only when the frame gets its size, which
    // a hidden box defers, so both levels are laid out before measuring.
    layout()->activate();
    // Without this a hidden box would report a viewport width that does not match the body's final
    // width.
    ui->frame->layout()->activate();
    doc->setTextWidth(ui->textBrowser->viewport()->width());
    // The taller of the two measures wins, so neither way of wrapping is cut off.
    ui->textBrowser->setFixedHeight(qMax(height, qCeil(doc->size().height()) + 10));
}

void MyMessageBox::setDefaultButton(QPushButton *button)
{
    MessageBoxButtons::setDefault(m_buttonBox, button);
}

void MyMessageBox::setDefaultButton(QDialogButtonBox::StandardButton which)
{
    // NoButton leaves the default button as it is.
    if (which == QDialogButtonBox::NoButton)
        return;
    setDefaultButton(m_buttonBox->button(which));
}

QAbstractButton *MyMessageBox::clickedButton() const
{
    return m_clickedButton;
}

QDialogButtonBox::StandardButton MyMessageBox::standardButton(QAbstractButton *button) const
{
    // A null button, as after the close button or before any click, gives NoButton.
    return button ? m_buttonBox->standardButton(button) : QDialogButtonBox::NoButton;
}

QString MyMessageBox::bodyPlainText() const
{
    return ui->textBrowser->toPlainText();
}

QPushButton *MyMessageBox::button(QDialogButtonBox::StandardButton which) const
{
    return m_buttonBox->button(which);
}

QPushButton *MyMessageBox::closeButton() const
{
    return ui->pushButtonClose;
}

QString MyMessageBox::linkCustomerService(const QString &text)
{
    QString out = text;
    // Every occurrence of the bracketed marker becomes a link whose text and href are the marker's
    // words. Text without the marker comes back unchanged, and callers compare it with the input
    // to choose modality.
    out.replace(QStringLiteral("[联系客服]"), QStringLiteral("<a href=\"联系客服\">联系客服</a>"));
    return out;
}

void MyMessageBox::onButtonClicked(QAbstractButton *button)
{
    m_clickedButton = button;
    // The dialog's result is the StandardButton value, e.g. Ok or Yes.
    done(standardButton(button));
}

void MyMessageBox::on_pushButtonClose_clicked()
{
    // -1 is no StandardButton value, so runBlocking can tell the close button apart.
    done(-1);
}

void MyMessageBox::onActTextClicked(QUrl)
{
}

void MyMessageBox::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_dragging = true;
        // The offset from the frame's corner keeps the point grabbed under the cursor while
        // dragging.
        m_dragOffset = event->globalPos() - frameGeometry().topLeft();
    }
    QDialog::mousePressEvent(event);
}

void MyMessageBox::mouseMoveEvent(QMouseEvent *event)
{
    // Moves only while the left button is still held.
    if (m_dragging && (event->buttons() & Qt::LeftButton))
        move(event->globalPos() - m_dragOffset);
    QDialog::mouseMoveEvent(event);
}

void MyMessageBox::mouseReleaseEvent(QMouseEvent *event)
{
    m_dragging = false;
    QDialog::mouseReleaseEvent(event);
}

void MyMessageBox::placeOver(QWidget *parent)
{
    adjustPosition(parent);
    // QDialog::adjustPosition centres the box over the parent; it is then shifted 10 px right and
    // 50 px down.
    move(pos() + QPoint(10, 50));
}

void MyMessageBox::record(const QString &text, bool wait)
{
    if (!Seam::isSet())
        return;
    Shown shown;
    shown.title = windowTitle();
    shown.text = text;
    shown.wait = wait;
    // The confirm text comes from Ok, or from Yes in a question box.
    if (QPushButton *confirm = button(QDialogButtonBox::Ok))
        shown.confirmText = confirm->text();
    else if (QPushButton *yes = button(QDialogButtonBox::Yes))
        shown.confirmText = yes->text();
    shown.modality = windowModality();
    shownList().append(shown);
}

int MyMessageBox::runBlocking(MyMessageBox *box, QWidget *parent, bool wait, const QString &text)
{
    box->placeOver(parent);
    box->record(text, wait);
    return Seam::execOwned<int>(
        box,
        [](MyMessageBox &b, Answer answer) {
            // A test answer is applied through the same buttons a user would press.
            MessageBoxButtons::answer(b, b.m_buttonBox, b.ui->pushButtonClose, answer);
        },
        [](MyMessageBox &b, int code) {
            // The close button maps to Cancel; otherwise the result is the clicked button's
            // StandardButton, or NoButton if none was clicked.
            if (code == -1)
                return int(QDialogButtonBox::Cancel);
            return int(b.standardButton(b.clickedButton()));
        },
        QDialogButtonBox::NoButton); // gone with its parent before a click
}

int MyMessageBox::skipped(const QString &title, const QString &text)
{
    // An empty text shows nothing and answers Cancel.
    if (text.isEmpty())
        return QDialogButtonBox::Cancel;
    if (text.contains(QStringLiteral("处于安全模式"))) {
        qDebug() << "处于安全模式弹窗直接跳过";
        return QDialogButtonBox::Cancel;
    }
    // A box with the same title and text that is already the active modal box is not shown twice;
    // that case answers NoButton.
    if (auto *open = qobject_cast<MyMessageBox *>(QApplication::activeModalWidget())) {
        if (open->windowTitle() == title && open->bodyPlainText() == text)
            return QDialogButtonBox::NoButton;
    }
    // -1 means the box should be shown; every skip answer is 0 or more.
    return -1;
}

int MyMessageBox::showMessage(QWidget *parent, const QString &title, const QString &text,
                              bool wait, const QString &confirmText)
{
    const int skip = skipped(title, text);
    if (skip >= 0)
        return skip;
    if (!wait) {
        MyMessageBox *box = openMessage(parent, title, text, confirmText);
        // Read right after show(), before any click can be handled, so the answer is whatever
        // button has been clicked so far.
        return box->standardButton(box->clickedButton());
    }
    const QString body = linkCustomerService(text);
    auto *box = new MyMessageBox(parent, title, body, confirmText, QString(), QDialogButtonBox::Ok,
                                 QDialogButtonBox::NoButton);
    // A body with the link stays window-modal.
    if (body == text)
        box->setWindowModality(Qt::ApplicationModal);
    return runBlocking(box, parent, true, text);
}

MyMessageBox *MyMessageBox::openMessage(QWidget *parent, const QString &title, const QString &text,
                                        const QString &confirmText)
{
    if (skipped(title, text) >= 0)
        return nullptr;
    const QString body = linkCustomerService(text);
    auto *box = new MyMessageBox(parent, title, body, confirmText, QString(), QDialogButtonBox::Ok,
                                 QDialogButtonBox::NoButton);
    if (body == text)
        box->setWindowModality(Qt::ApplicationModal);
    // The box deletes itself when closed, so the returned pointer is usable only until then.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->placeOver(parent);
    box->record(text, false);
    box->show();
    return box;
}

int MyMessageBox::showQuestion(QWidget *parent, const QString &title, const QString &text,
                               const QString &confirmText, const QString &cancelText)
{
    // An invalid QColor means the body keeps its style sheet color.
    return showColoredQuestion(parent, title, text, confirmText, cancelText, QColor());
}

int MyMessageBox::showColoredQuestion(QWidget *parent, const QString &title, const QString &text,
                                      const QString &confirmText, const QString &cancelText,
                                      const QColor &color)
{
    // Questions bypass skipped(): an empty or repeated text still shows a box.
    auto *box = new MyMessageBox(parent, title, text, confirmText, cancelText,
                                 QDialogButtonBox::Yes | QDialogButtonBox::No, QDialogButtonBox::NoButton);
    if (color.isValid()) {
        box->placeOver(parent);
        box->setBodyTextColor(color);
    }
    return runBlocking(box, parent, true, text);
}

void MyMessageBox::setTestSeam(std::function<Answer(MyMessageBox &box)> answer)
{
    // Once set, boxes are recorded into the shown list and answered through this function.
    Seam::set(std::move(answer));
}

QList<MyMessageBox::Shown> MyMessageBox::shownBoxes()
{
    return shownList();
}

void MyMessageBox::clearShownBoxes()
{
    shownList().clear();
}
