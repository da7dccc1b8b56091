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
