// Gets the video site's own in-player ads out of the way: clicks their skip buttons, mutes them and
// jumps to their end (or runs them fast), then gives the video back its sound and speed. Runs in the
// page's world, where the site's player functions live.
(function () {
  window.__tolvaTubeAdsOff = false;
  if (window.__tolvaTubeAds === true) return;
  window.__tolvaTubeAds = true;

  var skips = [".ytp-ad-skip-button-modern", ".ytp-skip-ad-button", ".ytp-ad-skip-button",
               ".ytp-ad-skip-button-container button", "button.ytp-ad-skip-button-container",
               ".ytp-ad-overlay-close-button", ".ytp-ad-overlay-close-container", "button[id^='skip-button']",
               ".ytp-ad-skip-button-slot button"];
  var warnings = ["ad blocker", "ads blocker", "blockiert", "bloqueur", "\u0431\u043b\u043e\u043a\u0438\u0440\u043e\u0432", "adblock"];
  var pattern = /^[0-9A-Za-z_-]{11}$/;
  var savedMuted = null, savedRate = null, wasAd = false, stuckSince = 0, lastReload = 0, watching = null;

  function onSite() {
    try {
      var host = location.hostname.toLowerCase().replace(/^www\./, "");
      var domains = ["youtube.com", "youtu.be", "youtube-nocookie.com", "music.youtube.com"];
      for (var i = 0; i < domains.length; i++)
        if (host === domains[i] || host.endsWith("." + domains[i])) return true;
    } catch (e) {}
    return false;
  }
  function call(target, name, args) {
    try {
      if (target && typeof target[name] === "function") { target[name].apply(target, args); return true; }
    } catch (e) {}
    return false;
  }
  function findPlayer() {
    try { return document.getElementById("movie_player") || document.querySelector(".html5-video-player"); }
    catch (e) { return null; }
  }
  function findVideo(player) {
    try {
      if (player) {
        var inner = player.querySelector("video.html5-main-video") || player.querySelector("video");
        if (inner) return inner;
      }
      return document.querySelector("video.html5-main-video") || document.querySelector("video");
    } catch (e) { return null; }
  }
  function isAd(player) {
    if (!player) return false;
    try {
      if (player.classList.contains("ad-showing") || player.classList.contains("ad-interrupting")) return true;
    } catch (e) {}
    try {
      if (typeof player.getVideoData === "function") {
        var data = player.getVideoData();
        if (data && typeof data === "object" && data.isAd) return true;
      }
    } catch (e) {}
    return false;
  }
  function clickSkips(root) {
    for (var i = 0; i < skips.length; i++) {
      var found = [];
      try { found = root.querySelectorAll(skips[i]); } catch (e) { continue; }
      for (var j = 0; j < found.length; j++) { try { found[j].click(); } catch (e) {} }
    }
  }
  function dismissWall() {
    var walls = [];
    try {
      walls = document.querySelectorAll("ytd-enforcement-message-view-model, tp-yt-paper-dialog, .yt-playability-error-supported-renderers");
    } catch (e) { return; }
    for (var i = 0; i < walls.length; i++) {
      try {
        var text = (walls[i].textContent || "").toLowerCase();
        if (!warnings.some(function (w) { return text.indexOf(w) >= 0; })) continue;
        var button = walls[i].querySelector("button, .yt-spec-button-shape-next, #dismiss-button, [aria-label='Close'], [aria-label='\u0417\u0430\u043a\u0440\u044b\u0442\u044c']");
        if (button) { try { button.click(); } catch (e) {} }
        walls[i].remove();
      } catch (e) {}
    }
  }
  function forceEnd(player, video) {
    if (!video) return;
    if (savedMuted === null) { try { savedMuted = !!video.muted; } catch (e) { savedMuted = false; } }
    if (savedRate === null) {
      try { savedRate = video.playbackRate || 1; } catch (e) { savedRate = 1; }
    }
    try { video.muted = true; } catch (e) {}
    var d = NaN;
    try { d = video.duration; } catch (e) {}
    if (isFinite(d) && d > 0 && d <= 120) {
      call(player, "seekTo", [d, true]);
      try { video.currentTime = Math.max(0, d - 0.05); } catch (e) {}
    } else if (!isFinite(d) || d === 0) {
      try { video.playbackRate = 16; } catch (e) {}
    }
    call(player, "skipAd", []);
  }
  function restore(video) {
    if (!video) return;
    if (savedMuted !== null) { try { video.muted = savedMuted; } catch (e) {} savedMuted = null; }
    if (savedRate !== null) {
      // A rate left over from an ad run fast is never given back as the person's own.
      try { video.playbackRate = savedRate > 0 && savedRate <= 4 ? savedRate : 1; } catch (e) {}
      savedRate = null;
    }
  }
  function contentID() {
    try {
      var url = new URL(location.href);
      var v = url.searchParams.get("v");
      if (v && pattern.test(v)) return v;
      var parts = url.pathname.split("/").filter(function (p) { return p.length > 0; });
      for (var i = 0; i + 1 < parts.length; i++)
        if (["embed", "shorts", "live", "v"].indexOf(parts[i]) >= 0 && pattern.test(parts[i + 1].slice(0, 11)))
          return parts[i + 1].slice(0, 11);
    } catch (e) {}
    return null;
  }
  function reloadPast(player) {
    var now = Date.now();
    if (now - lastReload < 4000) return;
    var id = contentID();
    if (!id) return;
    lastReload = now;
    if (!call(player, "loadVideoById", [id])) call(player, "loadVideoByPlayerVars", [{videoId: id}]);
  }
  function arm(video) {
    if (!video || video === watching) return;
    watching = video;
    ["timeupdate", "playing", "durationchange"].forEach(function (name) { video.addEventListener(name, tick, true); });
  }
  function tick() {
    if (window.__tolvaTubeAdsOff || !onSite()) return;
    if (location.pathname.indexOf("/shorts/") >= 0) return;
    var player = findPlayer(), video = findVideo(player);
    arm(video);
    dismissWall();
    if (!isAd(player)) {
      if (wasAd) restore(video);
      wasAd = false;
      stuckSince = 0;
      return;
    }
    wasAd = true;
    clickSkips(player);
    clickSkips(document);
    forceEnd(player, video);
    var now = Date.now();
    if (stuckSince === 0) stuckSince = now;
    else if (now - stuckSince > 2500) reloadPast(player);
  }
  setInterval(tick, 250);
  try {
    new MutationObserver(tick).observe(document.documentElement, {childList: true, subtree: true, attributes: true, attributeFilter: ["class"]});
  } catch (e) {}
  document.addEventListener("yt-navigate-finish", function () { stuckSince = 0; wasAd = false; watching = null; tick(); }, true);
  tick();
})();
