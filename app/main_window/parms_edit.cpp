/*
 * Reads the controller's print parameters when the dialog is built, fills the controls when the
 * answer comes, and writes the whole record back on OK. Start delay and velocity sit in up-downs
 * with fixed ranges. A value read outside its range is shown in RangeNote, and it is written back
 * unchanged unless the operator edits that control, which startChanged and velocityChanged track.
 * The encoder resolution is free text: parseDecimal splits it into digits and scaled turns those
 * digits into hundred-thousandths of a millimetre, so no double rounding reaches the written
 * value. OK stays disabled until the read succeeds.
 */
#include "app/main_window/parms_edit.h"


#include "object_edit/form_parts.h"

#include <QBoxLayout>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStringList>

#include <cmath>
#include <limits>
#include <optional>

namespace Dravolink {

namespace {

// The record keeps the start delay in hundredths and the encoder resolution in
// hundred-thousandths of a millimetre; the dialog shows millimetres.
constexpr int StartDecimals = 2;
// The encoder resolution 0.025 mm/pulse is stored as 2500.
constexpr int EncoderDecimals = 5;
constexpr qint32 StartMax = 99900; // 999.00 mm
constexpr int VelocityMax = 306;

// n of 0 or less gives 1; here n is 2 or 5, so 100 or 100000.
constexpr qint64 pow10(int n)
{
    qint64 p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}

// A decimal number as typed: its sign and its digits before and after the separator.
struct Decimal {
    bool negative = false;
    QString whole;
    QString fraction;
};

// An optional sign, digits and at most one decimal separator, in `locale` (its digits,
// signs and separator; the ASCII ones are taken too). No group separators: where "."
// groups thousands, "0.025" would otherwise become 25. No exponent.
std::optional<Decimal> parseDecimal(const QString &typed, const QLocale &locale)
{
    // Surrounding white space is ignored, so " 0.5 " parses like "0.5".
    QStringView text = QStringView(typed).trimmed();
    Decimal d;
    // The locale's sign is a string, so its whole length is skipped; the ASCII sign is tried when
    // it does not match.
    const auto takeSign = [&text](const QString &sign, QChar ascii) {
        if (!sign.isEmpty() && text.startsWith(sign)) {
            text = text.mid(sign.size());
            return true;
        }
        if (text.startsWith(ascii)) {
            text = text.mid(1);
            return true;
        }
        return false;
    };
    // At most one sign is taken, "+" only when there was no "-"; "--1" fails on the second "-",
    // which is no digit.
    if (takeSign(locale.negativeSign(), u'-'))
        d.negative = true;
    else
        takeSign(locale.positiveSign(), u'+');

    const QString point = locale.decimalPoint();
    const QString zero = locale.zeroDigit();
    bool inFraction = false;
    while (!text.isEmpty()) {
        // Only the first separator starts the fraction; a second one is no digit, so "1.2.3" is
        // refused.
        if (!inFraction && text.startsWith(point)) {
            inFraction = true;
            text = text.mid(point.size());
            continue;
        }
        const QChar c = text.front();
        int digit = -1;
        // ASCII digits are always taken. The locale's own digits are taken when its zero is a
        // single UTF-16 unit, counting the ten code points from it, and they are stored as ASCII
        // so scaled() can read them with toULongLong.
        if (c >= u'0' && c <= u'9')
            digit = c.unicode() - u'0';
        else if (zero.size() == 1 && c.unicode() >= zero.front().unicode() && c.unicode() - zero.front().unicode() < 10)
            digit = c.unicode() - zero.front().unicode();
        if (digit < 0)
            return std::nullopt;
        (inFraction ? d.fraction : d.whole) += QChar(u'0' + digit);
        text = text.mid(1);
    }
    // A lone sign or separator has no digits and is refused; "5." and ".5" are taken.
    if (d.whole.isEmpty() && d.fraction.isEmpty())
        return std::nullopt;
    return d;
}

// The number times 10^decimals, rounded to the nearest integer with an exact half going
// to the even neighbour; worked on the digits, so that 0.000035 × 100000 is 3.5 and not
// a double just below it. No value when the result does not fit 32 bits.
std::optional<qint32> scaled(const Decimal &d, int decimals)
{
    QString whole = d.whole;
    // Leading zeros do not count toward the ten-digit limit; a single "0" is kept.
    while (whole.size() > 1 && whole.front() == u'0')
        whole.remove(0, 1);
    // More digits than this cannot fit 32 bits at any scale; fewer cannot overflow 64.
    if (whole.size() > 10)
        return std::nullopt;
    // Example at 5 decimals: "0.025" keeps "0"+"02500", that is 2500. For "0.000035" it keeps 3
    // and the rest "5" is an exact half; 3 is odd, so the result is 4. "0.000025" stays 2.
    const QString kept = whole + d.fraction.left(decimals).leftJustified(decimals, u'0');
    // Ten whole digits plus five decimals stay far below the 64-bit limit.
    quint64 magnitude = kept.toULongLong();
    const QStringView rest = QStringView(d.fraction).mid(qMin<qsizetype>(decimals, d.fraction.size()));
    if (!rest.isEmpty()) {
        const bool pastHalf = rest.front() > u'5';
        const bool half = rest.front() == u'5';
        bool tail = false;
        for (const QChar c : rest.mid(1))
            tail = tail || c != u'0';
        if (pastHalf || (half && (tail || magnitude % 2 == 1)))
            ++magnitude;
    }
    // The negative limit is one larger: at 5 decimals, -21474.83648 still fits qint32.
    const quint64 limit = d.negative ? quint64(std::numeric_limits<qint32>::max()) + 1
                                     : quint64(std::numeric_limits<qint32>::max());
    if (magnitude > limit)
        return std::nullopt;
    // The negation is done in 64 bits, so a magnitude of 2^31 does not overflow before the cast.
    return d.negative ? qint32(-qint64(magnitude)) : qint32(magnitude);
}

// Numbers as the up-downs show them: without group separators.
QLocale plain(QLocale locale)
{
    // Without group separators, 1234.5 reads "1234.5", which parseDecimal takes back.
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    return locale;
}

// `value` ÷ 10^decimals as the operator reads it: no group separators, no trailing zeros.
QString unscaledText(qint32 value, int decimals, const QLocale &locale)
{
    // Trailing zeros of the fraction are dropped. Example at 5 decimals: 2500 gives 25 with 3
    // places shown, "0.025"; 100000 gives no places, "1".
    qint64 fraction = qAbs(qint64(value)) % pow10(decimals);
    int shown = decimals;
    while (shown > 0 && fraction % 10 == 0) {
        fraction /= 10;
        --shown;
    }
    // At most ten significant digits: the double prints back exactly.
    return plain(locale).toString(double(value) / double(pow10(decimals)), 'f', shown);
}

// What the operator reads of a controller value that its up-down cannot show.
QString outsideNote(const QString &what, const QString &value, const QString &from, const QString &to,
                    const QString &unit)
{
    // %5 appears twice, so the unit follows both the value and the range.
    return ParmsEdit::tr("The controller's %1 is %2 %5, outside %3 to %4 %5: it stays so unless you change it.")
        .arg(what, value, from, to, unit);
}

// The text is marked with QT_TR_NOOP where it is written and translated here in ParmsEdit's
// context; the object name comes from the same call.
QLabel *caption(const char *name, const char *text, QWidget *parent)
{
    auto *label = new QLabel(ParmsEdit::tr(text), parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

QRadioButton *choice(const char *name, const char *text, QGroupBox *group)
{
    auto *button = new QRadioButton(ParmsEdit::tr(text), group);
    button->setObjectName(QLatin1String(name));
    // The group must already have a layout, which group() gives it.
    group->layout()->addWidget(button);
    return button;
}

QGroupBox *group(const char *name, const char *title, QWidget *parent)
{
    auto *box = new QGroupBox(ParmsEdit::tr(title), parent);
    box->setObjectName(QLatin1String(name));
    // The layout belongs to the box, and choice() reaches it through layout().
    new QVBoxLayout(box);
    return box;
}

} // namespace

ParmsEdit::ParmsEdit(Devices::SessionClient &Session, QWidget *parent)
    : ControllerDialog(Session, "ParmsEdit", parent)
{
    setWindowTitle(tr("Parameters"));
    buildForm();

    // OK takes nothing before the parameters are in.
    ParmsOK->setEnabled(false);
    session.call(
        this, [](Devices::ControllerSession &s) { return s.readParameters(); },
        [this](const std::optional<Devices::Outcome<Devices::ControllerSession::Parameters>> &read) {
            // An empty optional leaves readOk false and reports nothing; only an outcome carrying
            // an error goes to keepIfLost.
            readOk = read && read->ok();
            if (readOk)
                record = read->value();
            else if (read)
                keepIfLost(read->error());
            if (readOk) {
                fillControls();
                // What was filled in is what was read, not a change of the operator's.
                startChanged = false;
                velocityChanged = false;
            }
            ParmsOK->setEnabled(readOk);
            // Cleared before readEnded, so slots of readEnded already see reading() false.
            waitsForRead = false;
            emit readEnded();
        });

    connect(Startmm, &QDoubleSpinBox::valueChanged, this, &ParmsEdit::Startmm_ValueChanged);
    connect(Velocity, &QSpinBox::valueChanged, this, &ParmsEdit::Velocity_ValueChanged);
    connect(ParmsOK, &QPushButton::clicked, this, &ParmsEdit::ParmsOK_Click);
    connect(ParmsCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void ParmsEdit::buildForm()
{
    label1 = caption("label1", QT_TR_NOOP("Start delay"), this);
    Startmm = new QDoubleSpinBox(this);
    Startmm->setObjectName(QStringLiteral("Startmm"));
    // 0 to 999.00 mm.
    Startmm->setRange(0, StartMax / double(pow10(StartDecimals)));
    Startmm->setDecimals(StartDecimals);
    Startmm->setSingleStep(1);
    label4 = caption("label4", QT_TR_NOOP("mm"), this);
    label1->setBuddy(Startmm);

    label3 = caption("label3", QT_TR_NOOP("Velocity"), this);
    Velocity = new QSpinBox(this);
    Velocity->setObjectName(QStringLiteral("Velocity"));
    // QSpinBox clamps setValue into this range, so a velocity read above 306 shows as 306.
    Velocity->setRange(0, VelocityMax);
    Velocity->setSingleStep(1);
    label5 = caption("label5", QT_TR_NOOP("m/min"), this);
    label3->setBuddy(Velocity);

    label2 = caption("label2", QT_TR_NOOP("Encoder"), this);
    Encoder = new QLineEdit(this);
    Encoder->setObjectName(QStringLiteral("Encoder"));
    label6 = caption("label6", QT_TR_NOOP("mm/puls"), this);
    label2->setBuddy(Encoder);

    // The units tell a screen reader what the number means, as they tell the eye.
    Startmm->setAccessibleDescription(label4->text());
    Velocity->setAccessibleDescription(label5->text());
    Encoder->setAccessibleDescription(label6->text());

    RangeNote = new QLabel(this);
    RangeNote->setObjectName(QStringLiteral("RangeNote"));
    RangeNote->setWordWrap(true);
    RangeNote->setVisible(false);

    DirectionGroup = group("DirectionGroup", QT_TR_NOOP("Print dir"), this);
    DirLeft = choice("DirLeft", QT_TR_NOOP("Left"), DirectionGroup);
    DirRight = choice("DirRight", QT_TR_NOOP("Right"), DirectionGroup);
    // The direction cannot be changed here: fillControls sets it from the record, and OK writes
    // back what was read.
    DirectionGroup->setEnabled(false);

    SensorEdgeGroup = group("SensorEdgeGroup", QT_TR_NOOP("Sensor edge"), this);
    EdgePos = choice("EdgePos", QT_TR_NOOP("Positive"), SensorEdgeGroup);
    EdgeNeg = choice("EdgeNeg", QT_TR_NOOP("Negative"), SensorEdgeGroup);
    EndlessGroup = group("EndlessGroup", QT_TR_NOOP("Endless Print"), this);
    EndlessOn = choice("EndlessOn", QT_TR_NOOP("On"), EndlessGroup);
    EndlessOff = choice("EndlessOff", QT_TR_NOOP("Off"), EndlessGroup);
    PrintModeGroup = group("PrintModeGroup", QT_TR_NOOP("Print Mode"), this);
    PrintVel = choice("PrintVel", QT_TR_NOOP("Velocity"), PrintModeGroup);
    PrintPos = choice("PrintPos", QT_TR_NOOP("Position"), PrintModeGroup);

    const ObjectEdit::Form::Buttons buttons = ObjectEdit::Form::cancelOkRow(this, "ParmsCancel", "ParmsOK");
    ParmsCancel = buttons.cancel;
    ParmsOK = buttons.ok;
    // Enter presses OK, unless a button has the focus: then that one.
    ParmsOK->setDefault(true);

    auto *numbers = new QGridLayout;
    numbers->addWidget(label1, 0, 0);
    numbers->addWidget(Startmm, 0, 1);
    numbers->addWidget(label4, 0, 2);
    numbers->addWidget(label3, 1, 0);
    numbers->addWidget(Velocity, 1, 1);
    numbers->addWidget(label5, 1, 2);
    numbers->addWidget(label2, 2, 0);
    numbers->addWidget(Encoder, 2, 1);
    numbers->addWidget(label6, 2, 2);
    // Column 3 takes the spare width, so the direction group in column 4 sits at the right and the
    // number columns keep their size.
    numbers->setColumnStretch(3, 1);
    numbers->addWidget(DirectionGroup, 0, 4, 3, 1, Qt::AlignTop);

    auto *groups = new QHBoxLayout;
    for (QGroupBox *box : {SensorEdgeGroup, EndlessGroup, PrintModeGroup})
        groups->addWidget(box);


    auto *form = new QVBoxLayout(this);
    form->addLayout(numbers);
    form->addWidget(RangeNote);
    form->addLayout(groups);
    form->addLayout(buttons.row);
    // The dialog keeps its size hint; it grows when RangeNote becomes visible.
    form->setSizeConstraint(QLayout::SetFixedSize);
}

void ParmsEdit::fillControls()
{
    const Devices::parms_type &p = record;
    const QLocale here = plain(locale());
    QStringList notes;

    startDelayRead = p.StartDelay;
    // setValue clamps into 0 to 999.00 mm: a delay of 150000 shows 999.00, and the note names the
    // true 1500.00.
    Startmm->setValue(p.StartDelay / double(pow10(StartDecimals)));
    if (p.StartDelay < 0 || p.StartDelay > StartMax) {
        notes << outsideNote(tr("start delay"), Startmm->textFromValue(p.StartDelay / double(pow10(StartDecimals))),
                             Startmm->textFromValue(Startmm->minimum()), Startmm->textFromValue(Startmm->maximum()),
                             label4->text());
    }
    // Each pair follows one flag, so exactly one button of each group is checked.
    EdgePos->setChecked(p.Edge);
    EdgeNeg->setChecked(!p.Edge);
    DirLeft->setChecked(!p.Direction);
    DirRight->setChecked(p.Direction);
    EndlessOn->setChecked(p.Endless);
    EndlessOff->setChecked(!p.Endless);
    // Any FireMode other than 0 shows as Position, and OK then writes 1.
    PrintVel->setChecked(p.FireMode == 0);
    PrintPos->setChecked(p.FireMode != 0);
    // The text field is not clamped: it shows the full value read.
    Encoder->setText(unscaledText(p.Position, EncoderDecimals, here));
    velocityRead = p.Velocity;
    Velocity->setValue(p.Velocity);
    if (p.Velocity < 0 || p.Velocity > VelocityMax) {
        notes << outsideNote(tr("velocity"), here.toString(p.Velocity), here.toString(Velocity->minimum()),
                             here.toString(Velocity->maximum()), label5->text());
    }
    // Each note takes its own line; with none the label is hidden.
    RangeNote->setText(notes.join(u'\n'));
    RangeNote->setVisible(!notes.isEmpty());
}

void ParmsEdit::Startmm_ValueChanged()
{
    startChanged = true;
}

void ParmsEdit::Velocity_ValueChanged()
{
    velocityChanged = true;
}

bool ParmsEdit::encoderValue(qint32 &position)
{
    // The locale is taken unchanged; parseDecimal refuses group separators in any case.
    const QLocale here = locale();
    const std::optional<Decimal> typed = parseDecimal(Encoder->text(), here);
    if (!typed) {
        refuse(Encoder, tr("The encoder resolution \"%1\" is not a decimal number. Type it in mm per "
                           "pulse, for example %2. Nothing was sent.")
                            .arg(Encoder->text(), unscaledText(2500, EncoderDecimals, here)));
        return false;
    }
    const std::optional<qint32> value = scaled(*typed, EncoderDecimals);
    if (!value) {
        refuse(Encoder, tr("The encoder resolution %1 mm per pulse is out of range: the controller "
                           "takes %2 to %3. Nothing was sent.")
                            .arg(Encoder->text().trimmed(),
                                 unscaledText(std::numeric_limits<qint32>::min(), EncoderDecimals, here),
                                 unscaledText(std::numeric_limits<qint32>::max(), EncoderDecimals, here)));
        return false;
    }
    position = *value;
    return true;
}

void ParmsEdit::ParmsOK_Click()
{
    // Without a successful read the controls hold no controller values, so nothing is written.
    if (!readOk)
        return;
    // Text typed into an up-down counts even when OK came without it losing the focus.
    Startmm->interpretText();
    Velocity->interpretText();
    qint32 position = 0;
    if (!encoderValue(position))
        return;
    if (session.state() != Devices::ControllerSession::State::Connected) {
        refuse(nullptr, Devices::describe(Devices::LinkError::of(Devices::LinkError::Kind::Closed)) + u' '
                            + tr("Nothing was sent."));
        // With no link nothing can be written, so the dialog closes.
        reject();
        return;
    }
    const std::optional<QString> reason = reasonForChange();
    if (!reason)
        return; // nothing sent; the dialog stays as the operator left it

    Devices::parms_type &p = record;
    // Example: 12.34 mm × 100 is 1234 after nearbyint, even when the double product lies just
    // below. An untouched control writes the value as read, not its clamped display.
    p.StartDelay = startChanged ? qint32(std::nearbyint(Startmm->value() * pow10(StartDecimals))) : startDelayRead;
    p.Edge = EdgePos->isChecked();
    p.Direction = DirRight->isChecked();
    p.Endless = EndlessOn->isChecked();
    p.FireMode = PrintPos->isChecked() ? 1 : 0;
    p.Position = position;
    p.Velocity = velocityChanged ? Velocity->value() : velocityRead;
    // No second OK while the first waits: the buttons stay disabled until the answer.
    auto busy = std::make_shared<ObjectEdit::BusyDialog>(this);
    session.call(
        this, ObjectEdit::givingReason(*reason, [p](Devices::ControllerSession &s) { return s.writeParameters(p); }),
        [this, busy](const std::optional<Devices::Outcome<void>> &written) mutable {
            busy.reset();
            // accept() follows in every case; only an outcome carrying an error is passed to
            // keepIfLost first.
            if (written && !*written)
                keepIfLost(written->error());
            accept();
        });
}

} // namespace Dravolink
