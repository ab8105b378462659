/*
 * Maps third-party filter class ids to installed GStreamer elements and builds their settings and
 * pipeline fragments. A filter is usable only when its class id is in the known table and its
 * element's class can be loaded. Its settings come from the enum and boolean properties the table
 * names, keeping chosen values where they are valid. extraFilterChain joins the usable filters in
 * order and reports the rest as missing, while ExtraFilterLists keeps one list per place and
 * refuses bad places, duplicate class ids and full lists.
 */
#include "ExtraFilters.h"

#include "GstPtr.h"
#include "PipelineParsing.h"

#include <memory>
#include <optional>

namespace {

struct KnownFilter {
    const char *classId;
    const char *element;
    // Null entries are skipped, so a filter with fewer settings leaves its trailing slots empty.
    std::array<const char *, 3> settings; // offered in its dialog, in this order
};

const KnownFilter knownFilters[] = {
    {dscalerClassId, "deinterlace", {"method", "fields", "mode"}},
};

// Class ids compare case-insensitively; an unknown id gives null.
const KnownFilter *known(const QString &classId) {
    for (const KnownFilter &filter : knownFilters)
        if (classId.compare(QLatin1String(filter.classId), Qt::CaseInsensitive) == 0)
            return &filter;
    return nullptr;
}

// Releases the class reference taken in elementClass.
struct ClassUnref {
    void operator()(gpointer objectClass) const { g_type_class_unref(objectClass); }
};
using ClassPtr = std::unique_ptr<void, ClassUnref>;

// The element's class, loaded, or null when the element is not installed.
ClassPtr elementClass(const char *element) {
    ensureGstInitialised();
    const GstPtr<GstElementFactory> factory{gst_element_factory_find(element)};
    if (!factory)
        return nullptr;
    // A factory from the registry may not be loaded yet; loading it registers the element type,
    // and the loaded feature is a new reference held here.
    const GstPtr<GstElementFactory> loaded{
        GST_ELEMENT_FACTORY(gst_plugin_feature_load(GST_PLUGIN_FEATURE(factory.get())))};
    if (!loaded)
        return nullptr;
    const GType type = gst_element_factory_get_element_type(loaded.get());
    // The class reference keeps the property specs alive while settingOf reads them.
    return type ? ClassPtr(g_type_class_ref(type)) : nullptr;
}

// Only enum and boolean properties become settings, and an absent or other property gives nullopt.
// Enum choices are the value nicks with their numbers, and a boolean offers "false" and "true" as
// 0 and 1, starting at the property's default.
std::optional<ExtraFilterSetting> settingOf(GObjectClass *objectClass, const char *property,
                                            const QMap<QString, int> &chosen) {
    GParamSpec *spec = g_object_class_find_property(objectClass, property);
    if (!spec)
        return std::nullopt;
    ExtraFilterSetting setting;
    setting.name = QString::fromLatin1(property);
    setting.caption = QString::fromUtf8(g_param_spec_get_nick(spec));
    if (G_IS_PARAM_SPEC_ENUM(spec)) {
        const GParamSpecEnum *enumSpec = G_PARAM_SPEC_ENUM(spec);
        for (guint i = 0; i < enumSpec->enum_class->n_values; ++i) {
            setting.choices << QString::fromUtf8(enumSpec->enum_class->values[i].value_nick);
            setting.values << enumSpec->enum_class->values[i].value;
        }
        setting.value = enumSpec->default_value;
    } else if (G_IS_PARAM_SPEC_BOOLEAN(spec)) {
        setting.choices = {QStringLiteral("false"), QStringLiteral("true")};
        setting.values = {0, 1};
        setting.value = G_PARAM_SPEC_BOOLEAN(spec)->default_value ? 1 : 0;
    } else {
        return std::nullopt;
    }
    // A chosen value is kept only if it is one of the property's values; otherwise the default
    // stays.
    if (const auto it = chosen.find(setting.name); it != chosen.end() && setting.values.contains(*it))
        setting.value = *it;
    return setting;
}

} // namespace

// Empty when the class id is unknown or its element is not installed.
QString extraFilterElement(const QString &classId) {
    const KnownFilter *filter = known(classId);
    return filter && elementClass(filter->element) ? QString::fromLatin1(filter->element) : QString();
}

QList<ExtraFilterSetting> extraFilterSettings(const ExtraFilter &filter) {
    QList<ExtraFilterSetting> settings;
    const KnownFilter *knownFilter = known(filter.classId);
    if (!knownFilter)
        return settings;
    const ClassPtr objectClass = elementClass(knownFilter->element);
    if (!objectClass)
        return settings;
    for (const char *property : knownFilter->settings) {
        if (!property)
            continue;
        if (auto setting = settingOf(G_OBJECT_CLASS(objectClass.get()), property, filter.settings))
            settings << *setting;
    }
    return settings;
}

QString extraFilterElementName(int index) {
    return QStringLiteral("extrafilter%1").arg(index);
}

// Filters without an element go to missing. The name index is the filter's position in the list,
// skipped ones included, so element names match list positions.
QString extraFilterChain(const QList<ExtraFilter> &filters, QStringList &missing) {
    QString chain;
    for (int i = 0; i < filters.size(); ++i) {
        const QString element = extraFilterElement(filters[i].classId);
        if (element.isEmpty()) {
            missing << filters[i].name;
            continue;
        }
        // The filter takes the source's pictures in whatever format suits it.
        chain += QStringLiteral(" ! videoconvert ! %1 name=%2").arg(element, extraFilterElementName(i));
        // Only settings the user chose are written, and the others keep the element's defaults.
        // The value is written as its choice name, which settingOf's check ensures is among the
        // values.
        for (const ExtraFilterSetting &setting : extraFilterSettings(filters[i]))
            if (filters[i].settings.contains(setting.name))
                chain += QStringLiteral(" %1=%2").arg(setting.name,
                                                      setting.choices[setting.values.indexOf(setting.value)]);
    }
    return chain;
}

// Returns the new filter's index, or -1 with refusal set; the duplicate check comes before the
// size check.
int ExtraFilterLists::add(TThirdPartyFilterList place, const ExtraFilter &filter, QString &refusal) {
    if (place < 0 || place >= thirdPartyFilterListCount) {
        refusal = QStringLiteral("invalid filter list");
        return -1;
    }
    QList<ExtraFilter> &filters = lists_[size_t(place)];
    for (const ExtraFilter &listed : filters)
        if (listed.classId.compare(filter.classId, Qt::CaseInsensitive) == 0) {
            refusal = QStringLiteral("filter inserted more than 1 time: ") + filter.name;
            return -1;
        }
    if (filters.size() >= extraFiltersPerList) {
        refusal = QStringLiteral("too many filters in the list: ") + filter.name;
        return -1;
    }
    filters.append(filter);
    return int(filters.size() - 1);
}

void ExtraFilterLists::clear(TThirdPartyFilterList place) {
    if (place >= 0 && place < thirdPartyFilterListCount)
        lists_[size_t(place)].clear();
}

// A place out of range gets a static empty list, so the returned reference stays valid.
const QList<ExtraFilter> &ExtraFilterLists::list(TThirdPartyFilterList place) const {
    static const QList<ExtraFilter> none;
    return place >= 0 && place < thirdPartyFilterListCount ? lists_[size_t(place)] : none;
}

// Null for a bad place or index; the pointer points into the list, so it holds only until that
// list changes.
ExtraFilter *ExtraFilterLists::at(TThirdPartyFilterList place, int index) {
    if (place < 0 || place >= thirdPartyFilterListCount || index < 0 || index >= lists_[size_t(place)].size())
        return nullptr;
    return &lists_[size_t(place)][index];
}
