/*
 * Runs the sounding tool's two windows: a set-up dialog, where units and variables are chosen, and
 * a graph dialog that shows the diagram and saves it as a GIF. A tool result reaches
 * SkewDialogRaise, which creates the set-up dialog on first use and hands it the picked point.
 * Apply records the units and sends a request; the answering columns come in one by one through
 * SkewDialogMsg and are gathered in columns_. When the set is complete, ReceiveColumn fills the
 * diagram and raises the graph dialog. The units must be accepted before the request goes out,
 * since the columns are received under them.
 */
#include "data/skew_dialogs.h"

#include "core/date_time.h"
#include "core/front_end_windows.h"
#include "core/layout_archives.h"
#include "core/main_window.h"
#include "core/messages.h"
#include "core/program_globals.h"
#include "core/server_link.h"
#include "data/data_list.h"
#include "data/skew_image.h"
#include "gui/file_select.h"
#include "ssclib/calendar_time.h"
#include "ssclib/debug_log.h"

#include <QPainter>
#include <QVBoxLayout>

#include <cstring>
#include <filesystem>
#include <string>

namespace {

// Null until the first SkewDialogRaise; later picks use the same dialog again, so its toggles and
// kept choices carry over.
SkewDialog* theSkewDialog = nullptr;
// The filter chosen last in the GIF file selection.
int gifFilterIndex = 0;

// The order is relied on by index: 0 to 3 list scalars and 4 lists vectors, and Apply reads its
// request ids in this order.
const char* const kComboNames[5] = {"PressureCombobox", "TempCombobox", "MoistureCombobox",
                                    "HeightComboBox", "WindComboBox"};

// A toggle group: its members in order, each with the names of its subordinate group.
struct GroupSpec {
    // subordinates[i] belongs to members[i]. The first name in each list is the one switched on at
    // the start.
    std::vector<const char*> members;
    std::vector<std::vector<const char*>> subordinates;
};

} // namespace

// ---- The diagram control and its dialog -----------------------------------------------------

SkGraphUserControl::SkGraphUserControl(QWidget* parent) : gui::OwnControl(parent) {}

// Draws the diagram afresh at the control's current size, for painting and for saving alike. The
// size is held to at least 1 by 1 for a control without an area. The returned reference is to
// image_, which the next call overwrites.
const QImage& SkGraphUserControl::Render() {
    SkewImageCanvas canvas(std::max(width(), 1), std::max(height(), 1), font());
    diagram_.Render(canvas);
    image_ = canvas.Image();
    return image_;
}

void SkGraphUserControl::Paint(QPainter& painter) {
    painter.drawImage(0, 0, Render());
}

SkewGraphDialog::SkewGraphDialog(QWidget* parent, const std::string& archivePath)
    : RscDialog_c(parent, archivePath, "SkewGraphDialog"), imagePath_(OutputFolder) {
    // Each control is looked up by name and left alone if the archive has none. Without the
    // placeholder no graph is made, which is why SaveGIF tests graph_.
    if (auto* save = Control<gui::PushButton>("GIFButton")) {
        save->setText("Save Image");
        save->setEnabled(true);
        connect(save, &QPushButton::clicked, this, [this] { SaveImagePressed(); });
    }
    if (auto* close = Control<gui::PushButton>("CloseButton"))
        connect(close, &QPushButton::clicked, this, [this] { Close(); });
    if (QWidget* place = Control<QWidget>("SkGraphUserControl")) {
        // The diagram fills the placeholder's whole area.
        auto* layout = new QVBoxLayout(place);
        layout->setContentsMargins(0, 0, 0, 0);
        graph_ = new SkGraphUserControl(place);
        layout->addWidget(graph_);
    }
}

void SkewGraphDialog::SaveImagePressed() {
    gui::FileSelectRequest request;
    request.mode = gui::FileSelectRequest::Mode::Save;
    request.caption = "Save GIF File";
    request.filter = "GIF Files (*.gif)|*.gif|";
    request.start = imagePath_;
    request.filterIndex = gifFilterIndex;
    std::optional<gui::FileSelection> chosen;
    // A folder chosen is opened for another choice; a few rounds at most.
    for (int round = 0; round < 16; ++round) {
        chosen = gui::SelectFile(this, request);
        if (!chosen)
            break;
        // The filter is remembered even if the choice turns out to be a folder or nothing is saved
        // in the end.
        request.filterIndex = gifFilterIndex = chosen->filterIndex;
        std::error_code error;
        // The overload with an error code does not throw, and a name that does not exist yet
        // counts as no folder, so a new file is accepted.
        if (!std::filesystem::is_directory(chosen->path, error))
            break;
        request.start = chosen->path;
        // Dropped so that running out of rounds on folders ends like a cancelled selection, with
        // nothing saved.
        chosen.reset();
    }
    if (!chosen)
        return;
    // Only a name without an extension gets one: "sounding" becomes "sounding.gif", while "run.5"
    // stays, as ".5" counts as its extension.
    std::filesystem::path path(chosen->path);
    if (!path.has_extension())
        path.replace_extension("gif");
    // The next selection starts from this file, even if writing it fails.
    imagePath_ = path.string();
    SaveGIF(path.string());
}

// Returns 0 on success, 1 without a graph, and otherwise the result of SaveSkewGif, after a popup
// with the reason.
int SkewGraphDialog::SaveGIF(const std::string& path) {
    if (!graph_)
        return 1;
    // Shown before rendering, because the picture takes the size the control has at that moment.
    ShowAndRaise();
    std::string reason;
    const int result = SaveSkewGif(path, graph_->Render(), &reason);
    if (result != 0)
        puprintf(0, 0, kPopupError, "Unable to write GIF file %s: %s", path.c_str(),
                 reason.empty() ? "the picture cannot be stored as a GIF" : reason.c_str());
    return result;
}

// ---- The sounding set-up --------------------------------------------------------------------

SkewDialog::SkewDialog(QWidget* parent, const std::string& archivePath)
    : ApplyDialog_c(parent, archivePath, "SkewDialog"),
      graph_(std::make_unique<SkewGraphDialog>(parent, archivePath)) {
    for (int i = 0; i < 5; ++i)
        combos_[i] = Control<gui::ComboBox>(kComboNames[i]);
    const GroupSpec specs[] = {
        {{"PressureMbButton", "PressurePaButton"}, {}},
        {{"TempButton", "PotentialButton"},
         {{"TempCButton", "TempKButton", "TempFButton"},
          {"PotentialCButton", "PotentialKButton", "PotentialFButton"}}},
        {{"DewPointButton", "MixingButton", "RelHumButton", "SpecHumButton"},
         {{"DewPointCButton", "DewPointKButton", "DewPointFButton"},
          {"MixingGButton", "MixingKGButton"},
          {"RelHumPButton", "RelHumFButton"},
          {"SpecHumGButton", "SpecHumKGButton"}}},
    };
    for (const GroupSpec& spec : specs) {
        auto group = std::make_unique<ToggleGroup_c>();
        std::vector<ToggleGroup_c*> subordinates;
        for (const auto& names : spec.subordinates) {
            auto sub = std::make_unique<ToggleGroup_c>();
            for (const char* name : names)
                sub->Add(Button(name));
            sub->SetCurrent(Button(names[0]));
            // The plain pointer stays good after the move below: the group itself does not move,
            // and groups_ owns it from then on.
            subordinates.push_back(sub.get());
            groups_.push_back(std::move(sub));
        }
        // The pressure group has no subordinates, so its members are added with a null one.
        for (size_t i = 0; i < spec.members.size(); ++i)
            group->Add(Button(spec.members[i]),
                       i < subordinates.size() ? subordinates[i] : nullptr);
        group->SetCurrent(Button(spec.members[0]));
        // These two groups are kept by pointer for SetPoint, which refreshes them after each pick;
        // groups_ remains their owner.
        if (std::strcmp(spec.members[0], "TempButton") == 0)
            temperatureKind_ = group.get();
        if (std::strcmp(spec.members[0], "DewPointButton") == 0)
            moistureKind_ = group.get();
        groups_.push_back(std::move(group));
    }
}

// Looks a toggle up once and records the result, null included, for On to read. One missing toggle
// clears togglesComplete_, after which Apply no longer accepts units.
gui::PushButton* SkewDialog::Button(const char* name) {
    for (const auto& [known, control] : toggles_)
        if (known == name)
            return control;
    gui::PushButton* control = Control<gui::PushButton>(name);
    if (!control)
        togglesComplete_ = false;
    toggles_.emplace_back(name, control);
    return control;
}

// A toggle that is missing, or that was not registered through Button, reads as off.
bool SkewDialog::On(const char* name) const {
    for (const auto& [known, control] : toggles_)
        if (known == name)
            return control && control->isChecked();
    return false;
}

std::string SkewDialog::TimeText() const {
    // The picked time is set as GMT and read back in the time zone of the frame time. Seconds are
    // cut, not rounded: 9 h 5 min 7.9 s gives "09:05:07".
    ssCTime time(GetFrameTime().GetTimeZone());
    time.SetTimeGMT(pick_.time);
    int32_t year, month, day, hour, minute;
    double seconds;
    time.GetTimeTZO(&year, &month, &day, &hour, &minute, &seconds);
    char text[96];
    std::snprintf(text, sizeof text, "%s %d, %d | %2.2d:%2.2d:%2.2d", ssCTime::GetMonthStr(month),
                  day, year, hour, minute, static_cast<int>(seconds));
    return text;
}

void SkewDialog::SetPoint(const ToolSoundingResult& pick) {
    pick_ = pick;
    if (auto* location = Control<gui::TextBox>("LocationTextbox")) {
        char text[128];
        std::snprintf(text, sizeof text, "Longitude: %2.4f, Latitude: %2.4f, Z: %2.4f",
                      static_cast<double>(pick.point[0]), static_cast<double>(pick.point[1]),
                      static_cast<double>(pick.point[2]));
        gui::SetText(location, text);
    }
    SetUp(1);
    ShowAndRaise();
    FillVariableLists();
    if (temperatureKind_)
        temperatureKind_->Refresh();
    if (moistureKind_)
        moistureKind_->Refresh();
}

void SkewDialog::FillVariableLists() {
    DataList_c* scalars = DT_FindScalarList(pick_.dataSetId);
    DataList_c* vectors = DT_FindVectorList(pick_.dataSetId);
    // Leaving before anything is cleared keeps the old entries and ids together when a list or a
    // combo box is missing.
    if (!scalars || !vectors)
        return;
    for (gui::ComboBox* combo : combos_)
        if (!combo)
            return;
    for (gui::ComboBox* combo : combos_) {
        combo->clear();
        combo->setEnabled(false);
    }
    scalarIds_.clear();
    vectorIds_.clear();
    for (int i = 0; i < scalars->Count(); ++i) {
        const std::string name = static_cast<const char*>(scalars->GetName(i));
        // Unnamed variables are left out of the boxes and of the ids alike, so a box index is also
        // an index into scalarIds_. Names "T", "", "P" with ids 4, 5, 6 give entries 0 and 1 for
        // ids 4 and 6.
        if (name.empty())
            continue;
        for (int c = 0; c < 4; ++c)
            combos_[c]->addItem(QString::fromStdString(name));
        scalarIds_.push_back(scalars->GetId(i));
    }
    for (int i = 0; i < vectors->Count(); ++i) {
        const std::string name = static_cast<const char*>(vectors->GetName(i));
        if (name.empty())
            continue;
        combos_[4]->addItem(QString::fromStdString(name));
        vectorIds_.push_back(vectors->GetId(i));
    }
    for (int c = 0; c < 5; ++c) {
        // The choice of the last Apply is kept by position, not by variable. A position outside
        // the new list falls back to the first entry: 7 in a list of 5 becomes 0.
        const int index = kept_[c] >= 0 && kept_[c] < combos_[c]->count() ? kept_[c] : 0;
        combos_[c]->setEnabled(true);
        combos_[c]->setCurrentIndex(index);
    }
    if (auto* scheme = Control<gui::TextBox>("SchemeTextbox")) {
        std::string name;
        // Searches three levels, files, then classes, then data sets, and stops at the first name
        // found for the picked set. Without a match the box is emptied.
        for (int f = 0; DT_GetFileList() && f < DT_GetFileList()->Count() && name.empty(); ++f)
            if (DataList_c* classes = DT_GetFileList()->GetChild(f))
                for (int c = 0; c < classes->Count() && name.empty(); ++c)
                    if (DataList_c* sets = classes->GetChild(c)) {
                        const int index = sets->FindIndex(pick_.dataSetId);
                        if (index >= 0)
                            name = static_cast<const char*>(sets->GetName(index));
                    }
        gui::SetText(scheme, name);
    }
}

int SkewDialog::Apply() {
    // Works on a copy, so units_ changes only when the full set of toggles is there.
    SoundingUnits units = units_;
    units.pressureUnit = On("PressureMbButton") ? PressureUnit::Millibar : PressureUnit::Pascal;
    // With none of the three toggles on, the unit falls back to Celsius.
    auto unitOf = [this](const char* c, const char* k, const char* f) {
        return On(c)   ? SoundingUnit::Celsius
               : On(k) ? SoundingUnit::Kelvin
               : On(f) ? SoundingUnit::Fahrenheit
                       : SoundingUnit::Celsius;
    };
    if (On("TempButton")) {
        units.temperatureKind = TemperatureKind::Temperature;
        units.temperatureUnit = unitOf("TempCButton", "TempKButton", "TempFButton");
    } else {
        units.temperatureKind = TemperatureKind::PotentialTemperature;
        units.temperatureUnit = unitOf("PotentialCButton", "PotentialKButton", "PotentialFButton");
    }
    // Grams or kilograms of water per kilogram of air.
    auto massRatioUnit = [this](const char* grams) {
        return On(grams) ? SoundingUnit::GramsPerKilogram : SoundingUnit::KilogramsPerKilogram;
    };
    if (On("RelHumButton")) {
        units.moistureKind = MoistureKind::RelativeHumidity;
        units.moistureUnit = On("RelHumPButton") ? SoundingUnit::Percent : SoundingUnit::Fraction;
    } else if (On("DewPointButton")) {
        units.moistureKind = MoistureKind::DewPoint;
        units.moistureUnit = unitOf("DewPointCButton", "DewPointKButton", "DewPointFButton");
    } else if (On("SpecHumButton")) {
        units.moistureKind = MoistureKind::SpecificHumidity;
        units.moistureUnit = massRatioUnit("SpecHumGButton");
    } else if (On("MixingButton")) {
        units.moistureKind = MoistureKind::MixingRatio;
        units.moistureUnit = massRatioUnit("MixingGButton");
    }
    // Without every toggle the units are unknown: the answer will be ignored.
    if (togglesComplete_) {
        units_ = units;
        // Done before the request below is sent, so that the units are in place when the first
        // column arrives.
        columns_.Accept(units_);
    } else {
        columns_ = SoundingColumns();
    }

    for (gui::ComboBox* combo : combos_)
        if (!combo)
            return 0;
    int index[5];
    for (int c = 0; c < 5; ++c) {
        // An empty box reports -1. That becomes 0 for the lookups, where the size checks catch it,
        // while kept_ stores the -1 unchanged.
        index[c] = std::max(combos_[c]->currentIndex(), 0);
        kept_[c] = combos_[c]->currentIndex();
    }
    auto scalar = [this](int i) {
        return i < static_cast<int>(scalarIds_.size()) ? scalarIds_[i] : -1;
    };
    // The wind is the one required variable. A scalar without an entry is sent as -1 instead of
    // stopping the request.
    if (vectorIds_.empty() || index[4] >= static_cast<int>(vectorIds_.size())) {
        puprintf(0, 0, kPopupError, "A wind vector must be specified.  Unable to plot.");
        return 0;
    }
    SndMsg(SoundingRequestCmd{.frameIndex = pick_.frameIndex,
                              .objectId = pick_.objectId,
                              .element = pick_.element,
                              .pressureId = scalar(index[0]),
                              .temperatureId = scalar(index[1]),
                              .moistureId = scalar(index[2]),
                              .heightId = scalar(index[3]),
                              .windId = vectorIds_[index[4]]});
    return 1;
}

void SkewDialog::ReceiveColumn(const SoundingColumnMsg& column) {
    const SoundingColumns::Result result = columns_.Receive(column);
    if (result == SoundingColumns::Result::PressureRefused) {
        puprintf(0, 0, kPopupError,
                 "Pressure data must be consistantly decreasing.  Unable to plot.");
        return;
    }
    // Called for each column; until the last one is in, there is nothing to draw.
    if (result != SoundingColumns::Result::Complete || !graph_->Graph())
        return;
    ssCTime time(GetFrameTime().GetTimeZone());
    time.SetTimeGMT(pick_.time);
    SkewDiagram& diagram = graph_->Graph()->Diagram();
    // The hour is that of the frame's time zone: 18:00 GMT in a zone eight hours behind is 10, so
    // the profiles get the morning colour.
    diagram.SetMorning(time.GetHourTZO() < 12);
    // These are references into columns_, so Clear must come after their last use.
    const auto& P = columns_.Column(SoundingColumns::kPressure);
    const auto& T = columns_.Column(SoundingColumns::kTemperature);
    const auto& Td = columns_.Column(SoundingColumns::kMoisture);
    const auto& H = columns_.Column(SoundingColumns::kHeight);
    const auto& U = columns_.Column(SoundingColumns::kWindX);
    const auto& V = columns_.Column(SoundingColumns::kWindY);
    // A profile is handed on with no more levels than it has pressures for.
    const int nT = static_cast<int>(std::min(T.size(), P.size()));
    const int nTd = static_cast<int>(std::min(Td.size(), P.size()));
    diagram.SetTemperature(T.data(), P.data(), nT);
    diagram.SetDewPoint(Td.data(), P.data(), nTd);
    diagram.SetHeight(H.data(), static_cast<int>(H.size()));
    // The diagram draws barbs only if this count equals the number of temperature levels handed
    // over above.
    diagram.SetWind(U.data(), V.data(), static_cast<int>(std::min(U.size(), V.size())));
    // std::to_string writes a double as "%f" does.
    const std::string title =
        TimeText() + " | longitude=" + std::to_string(static_cast<double>(pick_.point[0])) +
        ", latitude=" + std::to_string(static_cast<double>(pick_.point[1]));
    diagram.SetTitle(title);
    graph_->SetUp(1);
    graph_->ShowAndRaise();
    graph_->Graph()->update();
    // Empties the set for the next request; the diagram has its own copies by now.
    columns_.Clear();
}

SkewDialog* SkewSetupWindow() {
    return theSkewDialog;
}

void SkewDialogRaise(const ToolExecutedMsg& toolResult) {
    if (!theSkewDialog) {
        const char* archive = GetPopupsRscFile();
        theSkewDialog = new SkewDialog(GetMainWindow(), archive ? archive : "");
    }
    theSkewDialog->SetPoint(ToolSoundingResult::Read(toolResult));
}

void SkewDialogMsg(const SoundingColumnMsg& column) {
    // A column that arrives before the dialog exists is dropped.
    if (theSkewDialog)
        theSkewDialog->ReceiveColumn(column);
}
