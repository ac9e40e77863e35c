/*
 * Builds the controls for the files, the list of seals and the settings of a seal across pages,
 * and reports what the user does through callbacks. The callbacks may be left unset; each is
 * tested before it is called. The show methods carry state the other way, from the window into the
 * controls, and block signals where a change would otherwise come back as if the user had made it.
 * The panel itself keeps only the chosen output folder; the seals and files stay with the caller.
 */
#include "seal_uses_panel.h"

#include "seal_use_texts.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

namespace sealora::pdfwindow {

namespace {

QString T(const char* utf8) {
    return QString::fromUtf8(utf8);
}

} // namespace

SealUsesPanel::SealUsesPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("SealUsesPanel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    files_ = new QWidget(this);
    auto* fileRow = new QHBoxLayout;
    previousFile_ = new QPushButton(T(text::PdfPreviousFile), files_);
    previousFile_->setObjectName(QStringLiteral("PreviousFile"));
    nextFile_ = new QPushButton(T(text::PdfNextFile), files_);
    nextFile_->setObjectName(QStringLiteral("NextFile"));
    fileLabel_ = new QLabel(files_);
    fileLabel_->setObjectName(QStringLiteral("FileLabel"));
    fileLabel_->setAlignment(Qt::AlignCenter);
    ownPlaces_ = new QCheckBox(T(text::PdfOwnPlaces), files_);
    ownPlaces_->setObjectName(QStringLiteral("OwnPlaces"));
    fileRow->addWidget(previousFile_);
    fileRow->addWidget(fileLabel_, 1);
    fileRow->addWidget(nextFile_);
    fileRow->addWidget(ownPlaces_);
    // The two rows are made without a parent and get their owner when added here; the layout
    // itself passes to files_ with setLayout.
    auto* filesLayout = new QVBoxLayout;
    filesLayout->setContentsMargins(0, 0, 0, 0);
    auto* outputRow = new QHBoxLayout;
    folderChoice_ = new QComboBox(files_);
    folderChoice_->setObjectName(QStringLiteral("OutputFolder"));
    // The order matters: the handler below takes index 1 as the request to pick a folder and index
    // 0 as beside the input.
    folderChoice_->addItems({T(text::PdfBesideInput), T(text::PdfChooseFolder)});
    saveAll_ = new QPushButton(T(text::PdfSaveAll), files_);
    saveAll_->setObjectName(QStringLiteral("SaveAll"));
    outputRow->addWidget(new QLabel(T(text::PdfOutputFolderLabel), files_));
    outputRow->addWidget(folderChoice_, 1);
    outputRow->addWidget(saveAll_);
    filesLayout->addLayout(fileRow);
    filesLayout->addLayout(outputRow);
    files_->setLayout(filesLayout);
    layout->addWidget(files_);

    seals_ = new QWidget(this);
    auto* sealRow = new QHBoxLayout(seals_);
    sealRow->setContentsMargins(0, 0, 0, 0);
    choice_ = new QComboBox(seals_);
    choice_->setObjectName(QStringLiteral("SealChoice"));
    remove_ = new QPushButton(T(text::PdfRemoveSeal), seals_);
    remove_->setObjectName(QStringLiteral("RemoveSeal"));
    sealRow->addWidget(new QLabel(T(text::PdfSealsLabel), seals_));
    sealRow->addWidget(choice_, 1);
    sealRow->addWidget(remove_);
    layout->addWidget(seals_);

    across_ = new QWidget(this);
    across_->setObjectName(QStringLiteral("AcrossSettings"));
    auto* acrossForm = new QFormLayout(across_);
    acrossForm->setContentsMargins(0, 0, 0, 0);
    auto* edgeRow = new QHBoxLayout;
    edge_ = new QComboBox(across_);
    edge_->setObjectName(QStringLiteral("AcrossEdge"));
    // The items must stand in the order of the AcrossEdge values, because ShowAcross and Across
    // convert between index and edge with a plain cast.
    for (pdf::AcrossEdge edge : {pdf::AcrossEdge::Right, pdf::AcrossEdge::Left,
                                 pdf::AcrossEdge::Top, pdf::AcrossEdge::Bottom})
        edge_->addItem(EdgeName(edge) + T(text::PdfAcrossEdgeSuffix));
    oddOnly_ = new QCheckBox(T(text::PdfAcrossOddOnly), across_);
    oddOnly_->setObjectName(QStringLiteral("AcrossOddOnly"));
    edgeRow->addWidget(edge_);
    edgeRow->addWidget(oddOnly_);
    edgeRow->addStretch(1);
    acrossForm->addRow(T(text::PdfAcrossEdge), edgeRow);
    offset_ = new QDoubleSpinBox(across_);
    offset_->setObjectName(QStringLiteral("AcrossOffset"));
    offset_->setDecimals(1);
    offset_->setRange(0, pdf::MaxOffsetMm);
    offset_->setSuffix(QStringLiteral(" mm"));
    // Reports a typed value only when it is finished, so typing 125 does not first place the seal
    // at 1 and at 12.
    offset_->setKeyboardTracking(false);
    offset_->setToolTip(T(text::PdfAcrossOffsetTip));
    acrossForm->addRow(T(text::PdfAcrossOffset), offset_);
    share_ = new QDoubleSpinBox(across_);
    share_->setObjectName(QStringLiteral("AcrossShare"));
    share_->setDecimals(0);
    // These bounds keep the share strictly between 0 and 1, outside which the pdf layer refuses
    // the cut.
    share_->setRange(5, 95);
    share_->setSingleStep(5);
    share_->setSuffix(QStringLiteral(" %"));
    share_->setKeyboardTracking(false);
    acrossForm->addRow(T(text::PdfAcrossShare), share_);
    acrossProblem_ = new QLabel(across_);
    acrossProblem_->setObjectName(QStringLiteral("AcrossProblem"));
    acrossProblem_->setWordWrap(true);
    acrossProblem_->setStyleSheet(QStringLiteral("QLabel { color: #b00000; }"));
    acrossProblem_->hide();
    acrossForm->addRow(acrossProblem_);
    layout->addWidget(across_);

    add_ = new QPushButton(T(text::PdfAddSeal), this);
    add_->setObjectName(QStringLiteral("AddSeal"));
    auto* menu = new QMenu(add_);
    menu->setObjectName(QStringLiteral("AddSealMenu"));
    // Fills both the main menu and the submenu with the same four choices; across tells onAdd
    // which of the two was used.
    auto addItems = [this](QMenu* to, bool across) {
        // An empty kind stands for a saved seal file, as it does in MakeSeal.
        const std::pair<const char*, std::optional<SealKind>> items[] = {
            {text::PdfAddSquare, SealKind::Square},
            {text::PdfAddRound, SealKind::Round},
            {text::PdfAddDate, SealKind::Date},
            {text::PdfAddSavedSeal, std::nullopt}};
        // kind and across are captured by value, since the table and the arguments are gone when
        // an action is triggered.
        for (const auto& [caption, kind] : items)
            to->addAction(T(caption), this, [this, kind, across] {
                if (onAdd)
                    onAdd({kind, across});
            });
    };
    addItems(menu, false);
    QMenu* acrossMenu = menu->addMenu(T(text::PdfAddAcross));
    addItems(acrossMenu, true);
    menu->addSeparator();
    menu->addAction(T(text::PdfAddFiles), this, [this] {
        if (onAddFiles)
            onAddFiles();
    });
    add_->setMenu(menu);

    // activated comes only from the user, not from setCurrentIndex, so showSeals cannot set off
    // onChoose.
    connect(choice_, &QComboBox::activated, this, [this](int index) {
        if (onChoose)
            onChoose(index);
    });
    connect(remove_, &QPushButton::clicked, this, [this] {
        if (onRemove)
            onRemove();
    });
    // One handler serves four signals and ignores their arguments: it reads all the controls
    // afresh, so onAcross gets a complete set of values whichever one changed.
    const auto acrossChanged = [this] {
        if (onAcross)
            onAcross(Across());
    };
    connect(edge_, &QComboBox::activated, this, acrossChanged);
    // toggled and valueChanged, unlike activated, are also emitted when code sets a value, which
    // is why ShowAcross blocks them.
    connect(oddOnly_, &QCheckBox::toggled, this, acrossChanged);
    connect(offset_, &QDoubleSpinBox::valueChanged, this, acrossChanged);
    connect(share_, &QDoubleSpinBox::valueChanged, this, acrossChanged);
    connect(previousFile_, &QPushButton::clicked, this, [this] {
        if (onStepFile)
            onStepFile(-1);
    });
    connect(nextFile_, &QPushButton::clicked, this, [this] {
        if (onStepFile)
            onStepFile(1);
    });
    // Picking the folder item again asks again, as activated is emitted even when the index stays
    // the same.
    connect(folderChoice_, &QComboBox::activated, this, [this](int index) {
        std::optional<QString> folder;
        if (index == 1 && onPickFolder)
            folder = onPickFolder();
        // Without a folder from onPickFolder the choice is cleared, even if one was set before,
        // and the list goes back to its first item.
        outputFolder_ = folder;
        folderChoice_->setItemText(1, folder ? QDir::toNativeSeparators(*folder)
                                             : T(text::PdfChooseFolder));
        // Does not emit activated, so this handler is not entered again.
        folderChoice_->setCurrentIndex(folder ? 1 : 0);
    });
    connect(saveAll_, &QPushButton::clicked, this, [this] {
        if (onSaveAll)
            onSaveAll();
    });
    connect(ownPlaces_, &QCheckBox::toggled, this, [this](bool own) {
        if (onOwnPlaces)
            onOwnPlaces(own);
    });

    // The three groups stay out of sight until showSeals or showFiles has something for them; the
    // button for adding seals is visible from the start.
    seals_->hide();
    across_->hide();
    files_->hide();
}

// Rebuilds the list from the caller's seals and then shows the settings of the chosen one. A
// chosen index outside the list, such as -1, is allowed: no entry is selected and the across
// settings are hidden.
void SealUsesPanel::showSeals(const std::vector<PlacedSeal>& seals, int chosen) {
    {
        // The inner block ends the silence as soon as the list is filled, before the rest of the
        // panel is updated.
        const QSignalBlocker quiet(choice_);
        choice_->clear();
        // Entries count from 1. Label and suffix go into a single arg call, so a label that itself
        // contains "%3" is not filled in by mistake.
        for (size_t i = 0; i < seals.size(); ++i)
            choice_->addItem(
                QStringLiteral("%1. %2%3")
                    .arg(i + 1)
                    .arg(seals[i].label, seals[i].across ? T(text::PdfAcrossSuffix) : QString()));
        choice_->setCurrentIndex(chosen);
    }
    // With a single seal there is nothing to choose between, so the row that also holds the remove
    // button is hidden.
    seals_->setVisible(seals.size() > 1);
    const bool valid = chosen >= 0 && size_t(chosen) < seals.size();
    ShowAcross(valid ? seals[size_t(chosen)].across : std::nullopt);
}

void SealUsesPanel::ShowAcross(const std::optional<pdf::AcrossPages>& across) {
    across_->setVisible(across.has_value());
    if (!across)
        return;
    // Without the blockers the first changed control would call onAcross while the later ones
    // still held the previous seal's values, mixing the two settings.
    const QSignalBlocker quietEdge(edge_), quietOdd(oddOnly_), quietOffset(offset_),
        quietShare(share_);
    edge_->setCurrentIndex(int(across->edge));
    oddOnly_->setChecked(across->oddOnly);
    offset_->setValue(across->offsetMm);
    // The box works in whole percent: 0.35 shows as 35, and 0.333 shows as 33.
    share_->setValue(across->firstShare * 100);
}

// An empty text clears the message and hides its label, so the caller can pass on the problem
// string from AcrossSlices either way.
void SealUsesPanel::showAcrossProblem(const QString& problem) {
    acrossProblem_->setText(problem);
    acrossProblem_->setVisible(!problem.isEmpty());
}

// The reverse of ShowAcross: reads the controls back, so the offset comes with one decimal and the
// share in steps of a hundredth, 35 giving 0.35.
pdf::AcrossPages SealUsesPanel::Across() const {
    pdf::AcrossPages across;
    across.edge = pdf::AcrossEdge(edge_->currentIndex());
    across.oddOnly = oddOnly_->isChecked();
    across.offsetMm = offset_->value();
    across.firstShare = share_->value() / 100;
    return across;
}

// current counts from 0. With three files, 0 shows "1 / 3" and disables the previous button; 2
// shows "3 / 3" and disables the next one, as 2 + 1 is not below 3.
void SealUsesPanel::showFiles(int current, int count, const QString& name, bool ownPlaces) {
    files_->setVisible(count > 1);
    // The name is filled in last, so a percent sign followed by a digit in it is left as it is.
    fileLabel_->setText(T(text::PdfFileOf).arg(current + 1).arg(count).arg(name));
    previousFile_->setEnabled(current > 0);
    nextFile_->setEnabled(current + 1 < count);
    // Moving to a file with another setting changes the box, and without this onOwnPlaces would be
    // called as if the user had ticked it.
    const QSignalBlocker quiet(ownPlaces_);
    ownPlaces_->setChecked(ownPlaces);
}

} // namespace sealora::pdfwindow
