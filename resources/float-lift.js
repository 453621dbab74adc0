// Prepares a page for the floating panel: marks its largest playing video and restyles the page so the
// view shows nothing else. Answers "floating", or "none" (and changes nothing) when no video plays.
(function () {
  function choose() {
    var best = null, area = -1;
    var videos = document.querySelectorAll("video");
    for (var i = 0; i < videos.length; i++) {
      var v = videos[i];
      if (v.paused || v.ended || v.readyState < 2) continue;
      var r = v.getBoundingClientRect(), a = r.width * r.height;
      if (a >= area) { best = v; area = a; }
    }
    return best;
  }
  var video = choose();
  if (!video) return "none";
  video.setAttribute("data-brenno-float", "");
  var style = document.getElementById("brenno-float");
  if (!style) {
    style = document.createElement("style");
    style.id = "brenno-float";
    (document.head || document.documentElement).appendChild(style);
  }
  var on = "html.brenno-floating ";
  var mark = on + "[data-brenno-float]";
  style.textContent =
    "html.brenno-floating, " + on + "body{background:black!important;overflow:hidden!important;margin:0!important}" +
    on + "body>*{visibility:hidden!important}" +
    mark + "{visibility:visible!important;position:fixed!important;left:0!important;top:0!important;right:0!important;" +
    "bottom:0!important;width:100vw!important;height:100vh!important;max-width:none!important;max-height:none!important;" +
    "transform:none!important;object-fit:contain!important;z-index:2147483647!important}" +
    mark + "~.player-timedtext," + on + "*:has(>[data-brenno-float])>.player-timedtext," +
    on + "*:has([data-brenno-float])>.player-timedtext{visibility:visible!important;z-index:2147483647!important}" +
    on + "body *:has([data-brenno-float]){overflow:visible!important}" +
    mark + "::-webkit-media-controls{display:none!important}";
  document.documentElement.classList.add("brenno-floating");
  // A player that rebuilds its element takes the mark with the old one; mark the new one.
  if (window.__tolvaFloatWatch) clearInterval(window.__tolvaFloatWatch);
  window.__tolvaFloatWatch = setInterval(function () {
    if (document.querySelector("[data-brenno-float]")) return;
    var again = choose();
    if (again) again.setAttribute("data-brenno-float", "");
  }, 250);
  return "floating";
})();
