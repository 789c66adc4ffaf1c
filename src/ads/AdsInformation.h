// Which ad network instance serves an ad: the record the mediation-info bridge makes of each
// entry of the platform plug-in's text, and the records its configuration JSON maps onto.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ads {

class AdsInformation {
  public:
    AdsInformation() = default;
    // Available exactly when state is 1 (-1 stands for a state that could not be read).
    AdsInformation(std::string name, int state, std::string id, std::string detail)
        : Name(std::move(name)), Available(state == 1), Id(std::move(id)),
          Detail(std::move(detail)) {}

    std::string Name;     // network (instance) name
    bool Available = false;
    std::string Id;       // placement or unit identifier
    std::string Detail;   // the instance's configuration, JSON text, verbatim

    // "Name;True;Id" (the detail left out).
    std::string ToString() const {
        return Name + ";" + (Available ? "True" : "False") + ";" + Id;
    }
};

// The mediation controller's instance identifiers of one demand group.
struct AM_instancesConfig {
    std::optional<std::string> demandGroupName;
    std::optional<std::vector<std::optional<std::string>>> instances;

    template <class V>
    void fields(V& v) {
        v("demandGroupName", demandGroupName);
        v("instances", instances);
    }
};

struct AM_instancesMap {
    std::optional<std::vector<AM_instancesConfig>> rewardedVideo;
    std::optional<std::vector<AM_instancesConfig>> interstitial;

    template <class V>
    void fields(V& v) {
        v("rewardedVideo", rewardedVideo);
        v("interstitial", interstitial);
    }
};

struct AM_controllerConfig {
    std::optional<AM_instancesMap> instancesMap;

    template <class V>
    void fields(V& v) {
        v("instancesMap", instancesMap);
    }
};

// An instance's configuration: the identifier under one of five names, in this order of
// preference, else the controller's instance list.
struct AdsInfoJsonObject {
    std::optional<std::string> placementId;
    std::optional<std::string> PlacementId;
    std::optional<std::string> adUnitId;
    std::optional<std::string> zoneId;
    std::optional<std::string> unitId;
    std::optional<AM_controllerConfig> controllerConfig;

    template <class V>
    void fields(V& v) {
        v("placementId", placementId);
        v("PlacementId", PlacementId);
        v("adUnitId", adUnitId);
        v("zoneId", zoneId);
        v("unitId", unitId);
        v("controllerConfig", controllerConfig);
    }
};

}  // namespace ads
