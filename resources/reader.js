(() => {
  const candidates = document.querySelectorAll('article, main, [role="main"], .post, .entry, .article, .content, #content, div, section');
  let best = null, bestScore = 0;
  for (const el of candidates) {
    const paragraphs = el.querySelectorAll("p");
    if (paragraphs.length < 2) continue;
    let letters = 0;
    for (const p of paragraphs) letters += (p.textContent || "").length;
    if (letters < 400) continue;
    const score = letters / (1 + 14 * el.querySelectorAll("a").length);
    if (score > bestScore) {
      best = el;
      bestScore = score;
    }
  }
  if (!best) return "none";

  const lazy = ["data-src", "data-original", "data-lazy-src", "data-lazy", "data-full-src", "data-hi-res-src", "data-image", "data-echo"];
  for (const img of best.querySelectorAll("img")) {
    img.loading = "eager";
    let address = img.currentSrc || img.getAttribute("src") || "";
    if (!address || address.startsWith("data:image") || img.naturalWidth <= 2) {
      const name = lazy.find((n) => img.hasAttribute(n));
      if (name) address = img.getAttribute(name);
    }
    if (address) img.setAttribute("src", address);
    if (img.hasAttribute("data-srcset") && !img.hasAttribute("srcset")) img.setAttribute("srcset", img.getAttribute("data-srcset"));
  }
  const h1 = document.querySelector("h1");
  const title = (h1 && h1.textContent.trim()) || document.title;

  const reader = document.createElement("div");
  reader.id = "brenno-reader";
  reader.innerHTML = best.innerHTML;
  reader.querySelectorAll('script, style, noscript, form, nav, aside, footer, button, input, select, textarea, ' +
    '[role="complementary"], [role="navigation"], [role="banner"], [aria-hidden="true"]').forEach((el) => el.remove());
  const players = /(youtube\.com|youtu\.be|youtube-nocookie\.com|vimeo\.com|dailymotion\.com|loom\.com|streamable\.com|wistia\.(com|net)|ted\.com)/i;
  for (const frame of reader.querySelectorAll("iframe")) {
    const address = frame.getAttribute("src") || frame.getAttribute("data-src") || "";
    if (players.test(address)) {
      frame.setAttribute("src", address);
      frame.removeAttribute("height");
      frame.removeAttribute("width");
    } else {
      frame.remove();
    }
  }
  reader.querySelectorAll("frame").forEach((el) => el.remove());
  for (const img of reader.querySelectorAll("img")) {
    const address = img.getAttribute("src") || "";
    if (!address || address.startsWith("data:image")) img.remove();
  }
  const heading = document.createElement("h1");
  heading.textContent = title;
  const from = document.createElement("p");
  from.className = "brenno-from";
  from.textContent = location.hostname.replace(/^www\./, "");
  reader.prepend(heading, from);

  const sans = "system-ui, -apple-system, sans-serif";
  const style = document.createElement("style");
  style.textContent = `
html, body { background: #fff !important; margin: 0 !important; padding: 0 !important; }
#brenno-reader { max-width: 38em; margin: 0 auto; padding: 72px 24px 160px; font: 400 18px/1.72 ui-serif, Georgia, "Times New Roman", serif; color: #171717; }
#brenno-reader h1 { font: 600 30px/1.24 ${sans}; margin: 0 0 8px; letter-spacing: -0.01em; }
#brenno-reader .brenno-from { font: 400 12px/1 ${sans}; color: #a3a3a3; margin: 0 0 40px; text-transform: uppercase; letter-spacing: 0.06em; }
#brenno-reader p { margin: 0 0 1.35em; }
#brenno-reader img, #brenno-reader video, #brenno-reader iframe { max-width: 100%; height: auto; border-radius: 6px; margin: 1.6em 0; display: block; }
#brenno-reader iframe { width: 100%; aspect-ratio: 16 / 9; height: auto; border: 0; }
#brenno-reader figure { margin: 1.8em 0; }
#brenno-reader figcaption { font: 400 13px/1.5 ${sans}; color: #a3a3a3; margin-top: 0.6em; }
#brenno-reader a { color: #171717; text-underline-offset: 3px; }
#brenno-reader h2, #brenno-reader h3 { font: 600 20px/1.3 ${sans}; margin: 2em 0 0.6em; }
#brenno-reader pre, #brenno-reader code { font-family: ui-monospace, monospace; font-size: 14px; }
#brenno-reader pre { background: #f5f5f5; padding: 14px; border-radius: 8px; overflow: auto; }
#brenno-reader blockquote { margin: 1.6em 0; padding-left: 1.2em; border-left: 2px solid #e8e8e8; color: #555; }`;
  document.body.replaceChildren();
  (document.head || document.documentElement).appendChild(style);
  document.body.appendChild(reader);
  window.scrollTo(0, 0);
  return "read";
})();
