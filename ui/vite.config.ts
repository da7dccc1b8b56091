import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import tailwindcss from "@tailwindcss/vite";
import react from "@vitejs/plugin-react";
import { defineConfig } from "vitest/config";
import { resolveBackendUrl } from "./tooling/resolve-backend-url.ts";
import { readThemeColours } from "./tooling/theme-colours.ts";

// The shell's development build loads the interface from this port, so it must never drift.
const DEV_SERVER_PORT = 3100;

// Read once for the build, the dev server and the tests alike; a bad value stops all three.
const backendUrl = resolveBackendUrl(process.env.TAVELO_BACKEND_URL);

// The public product site (help, terms, shared profile addresses) and the support mailbox.
const DEFAULT_SITE_URL = "https://tavelo.app";
const DEFAULT_SUPPORT_EMAIL = "support@tavelo.app";

/** Pages are appended to the site's address ("/help"), so it keeps no trailing slash. */
function resolveSiteUrl(raw: string | undefined): string {
  const text = raw?.trim() || DEFAULT_SITE_URL;
  const url = URL.canParse(text) ? new URL(text) : null;
  if (url === null || (url.protocol !== "https:" && url.protocol !== "http:") || url.search !== "" || url.hash !== "") {
    throw new Error(`TAVELO_SITE_URL "${text}" is not usable: expected an http(s) address without query or fragment`);
  }
  return `${url.protocol}//${url.host}${url.pathname.replace(/\/+$/, "")}`;
}

/** Written into mailto: links as it stands, so anything but a plain address is refused. */
function resolveSupportEmail(raw: string | undefined): string {
  const text = raw?.trim() || DEFAULT_SUPPORT_EMAIL;
  if (!/^[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,}$/.test(text)) {
    throw new Error(`TAVELO_SUPPORT_EMAIL "${text}" is not a plain e-mail address`);
  }
  return text;
}

const siteUrl = resolveSiteUrl(process.env.TAVELO_SITE_URL);
const supportEmail = resolveSupportEmail(process.env.TAVELO_SUPPORT_EMAIL);

const source = (name: string) => fileURLToPath(new URL(name, import.meta.url));

// The palette for canvas and inline styles, taken from the stylesheet's own tokens.
const themeColours = readThemeColours(readFileSync(source("frame/theme.css"), "utf8"));

// The native clients are loaded on first use, each as a file of its own. They are named as inputs
// too, so they are emitted with their exports even before any code imports them.
const onDemandClients = {
  "native-bridge": source("backend/native-bridge.ts"),
  "updater-client": source("frame/updater-client.ts"),
  "relaunch-client": source("frame/relaunch-client.ts"),
};

export default defineConfig({
  plugins: [react(), tailwindcss()],
  define: {
    __TAVELO_BACKEND_URL__: JSON.stringify(backendUrl),
    __TAVELO_SITE_URL__: JSON.stringify(siteUrl),
    __TAVELO_SUPPORT_EMAIL__: JSON.stringify(supportEmail),
    __TAVELO_THEME_COLOURS__: JSON.stringify(themeColours),
  },
  server: {
    port: DEV_SERVER_PORT,
    strictPort: true,
  },
  build: {
    // WebKitGTK 2.50 and current Chromium run ES2022 natively; nothing needs down-levelling.
    target: "es2022",
    outDir: "dist",
    emptyOutDir: true,
    // Every byte of dist/ is packed into the executable, so maps stay out.
    sourcemap: false,
    minify: true,
    cssMinify: true,
    // Both web views support modulepreload; the polyfill would only add bytes to the entry.
    modulePreload: { polyfill: false },
    rolldownOptions: {
      input: {
        index: source("index.html"),
        "not-found": source("404.html"),
        ...onDemandClients,
      },
      preserveEntrySignatures: "exports-only",
    },
  },
  test: {
    environment: "happy-dom",
    include: ["**/*.test.{ts,tsx}"],
    exclude: ["node_modules/**", "dist/**"],
    restoreMocks: true,
    unstubGlobals: true,
  },
});
