// Gives a floated page back its own look; the video keeps playing where it is.
(function () {
  try {
    var video = document.querySelector("video[data-brenno-float]") || document.querySelector("video");
    if (video && video.webkitPresentationMode === "picture-in-picture") video.webkitSetPresentationMode("inline");
    if (document.pictureInPictureElement && document.exitPictureInPicture) document.exitPictureInPicture();
  } catch (e) {}
  if (window.__tolvaFloatWatch) clearInterval(window.__tolvaFloatWatch);
  window.__tolvaFloatWatch = null;
  document.documentElement.classList.remove("brenno-floating");
  var style = document.getElementById("brenno-float");
  if (style) style.textContent = "";
  var marked = document.querySelector("[data-brenno-float]");
  if (marked) marked.removeAttribute("data-brenno-float");
  return "landed";
})();
