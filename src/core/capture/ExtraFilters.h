#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <array>

// The places of the video and audio paths where extra filters go.
enum TThirdPartyFilterList {
    tpf_VideoSource,
    tpf_VideoPreview,
    tpf_VideoCapture,
    tpf_AudioSource,
    tpf_AudioRender,
    tpf_AudioCapture,
};
inline constexpr int thirdPartyFilterListCount = 6;
inline constexpr int extraFiltersPerList = 10;

// The DScaler deinterlacer's class identifier; GStreamer's deinterlace element stands in for it.
inline constexpr char dscalerClassId[] = "{463D645D-48F7-11D4-8464-0008C782A257}";

struct ExtraFilter {
    QString classId;
    QString name;
    bool option1 = false;
    bool option2 = false;
    QMap<QString, int> settings; // property → value chosen in the filter's dialog
};

// One setting the filter's dialog offers: an enumerated (or on/off) property of its element.
struct ExtraFilterSetting {
    QString name;        // the element's property
    QString caption;     // its short description
    QStringList choices; // each value's nick
    QList<int> values;   // the values, in the order of the choices
    int value = 0;       // the one in force
};

// The element a class identifier stands for, if it is installed; empty otherwise.
QString extraFilterElement(const QString &classId);

// The settings the element of a filter offers, with its chosen values (the element's defaults
// where none was chosen); empty when the element is not installed.
QList<ExtraFilterSetting> extraFilterSettings(const ExtraFilter &filter);

// The running element of the filter at that index of the source list is named so.
QString extraFilterElementName(int index);

// The filters of a list as a pipeline fragment (" ! videoconvert ! deinterlace name=... method=...")
// to follow the source; names of filters that cannot be made are added to missing.
QString extraFilterChain(const QList<ExtraFilter> &filters, QStringList &missing);

// Up to ten filters in each place.
class ExtraFilterLists {
public:
    // The filter's position, or -1 with the reason in refusal (already listed, or the list is full).
    int add(TThirdPartyFilterList place, const ExtraFilter &filter, QString &refusal);
    void clear(TThirdPartyFilterList place);
    const QList<ExtraFilter> &list(TThirdPartyFilterList place) const;
    // Null for a place or index outside the lists.
    ExtraFilter *at(TThirdPartyFilterList place, int index);

private:
    std::array<QList<ExtraFilter>, thirdPartyFilterListCount> lists_;
};
