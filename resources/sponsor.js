// Skips the sponsored segments of the video-site video this page shows. The browser answers
// "brennoSponsor" with the video's {start, end} segments; entering one moves playback to its end.
(function () {
  window.__tolvaSponsorOff = false;
  if (window.__tolvaSponsor === true) return;
  window.__tolvaSponsor = true;

  var pattern = /^[0-9A-Za-z_-]{11}$/;
  var early = 0.15, late = 0.05;
  var current = null, ranges = [], loading = null;

  function underSite(host, domains) {
    for (var i = 0; i < domains.length; i++)
      if (host === domains[i] || host.endsWith("." + domains[i])) return true;
    return false;
  }
  function onSite() {
    try {
      var host = location.hostname.toLowerCase().replace(/^www\./, "");
      return underSite(host, ["youtube.com", "youtu.be", "youtube-nocookie.com", "music.youtube.com"]);
    } catch (e) { return false; }
  }
  function videoID() {
    try {
      var url = new URL(location.href);
      var v = url.searchParams.get("v");
      if (v && pattern.test(v)) return v;
      var parts = url.pathname.split("/").filter(function (p) { return p.length > 0; });
      for (var i = 0; i < parts.length; i++) {
        if (["embed", "shorts", "live", "v"].indexOf(parts[i]) >= 0) {
          if (i + 1 < parts.length && pattern.test(parts[i + 1].slice(0, 11))) return parts[i + 1].slice(0, 11);
          break;
        }
      }
      var host = url.hostname.toLowerCase();
      if (underSite(host, ["youtu.be"]) && parts.length > 0 && pattern.test(parts[0].slice(0, 11)))
        return parts[0].slice(0, 11);
    } catch (e) {}
    return null;
  }
  function player() {
    var best = null, area = -1;
    var videos = document.querySelectorAll("video");
    for (var i = 0; i < videos.length; i++) {
      if (videos[i].readyState < 1) continue;
      var r = videos[i].getBoundingClientRect(), a = r.width * r.height;
      if (a > area) { best = videos[i]; area = a; }
    }
    return best;
  }
  function load(id, force) {
    if (id === null || window.__tolvaSponsorOff) { ranges = []; current = id; return; }
    if (!force && id === current && loading === null) return;
    current = id;
    ranges = [];
    var handlers = window.webkit && window.webkit.messageHandlers;
    var handler = handlers && handlers.brennoSponsor;
    if (!handler || typeof handler.postMessage !== "function") return;
    loading = id;
    handler.postMessage({videoID: id}).then(function (answer) {
      if (loading !== id) return;  // another video by now
      loading = null;
      ranges = Array.isArray(answer) ? answer : [];
    }, function () {
      if (loading === id) loading = null;
    });
  }
  window.__tolvaSponsorReset = function () {
    var id = videoID();
    current = null;
    load(id, true);
  };
  function tick() {
    if (window.__tolvaSponsorOff || !onSite()) return;
    var id = videoID();
    if (id !== current) load(id, false);
    if (ranges.length === 0) return;
    var video = player();
    if (!video || !isFinite(video.currentTime)) return;
    var t = video.currentTime;
    for (var i = 0; i < ranges.length; i++) {
      if (t + early >= ranges[i].start && t + late < ranges[i].end) {
        try { video.currentTime = ranges[i].end; } catch (e) {}
        return;
      }
    }
  }
  document.addEventListener("timeupdate", tick, true);
  document.addEventListener("yt-navigate-finish", function () { load(videoID(), false); }, true);
  setInterval(function () {
    if (window.__tolvaSponsorOff) return;
    var id = videoID();
    if (id !== current) load(id, false);
  }, 1000);
  load(videoID(), false);
})();
