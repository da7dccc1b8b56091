/**
 * The interface's own modules, loaded into Node through the interface's Vite set-up (its config,
 * build settings and module resolution), for tests that drive the request layer directly.
 */
import { createRequire } from "node:module";
import { join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

export const UI = fileURLToPath(new URL("../../ui/", import.meta.url));

/**
 * Answers a loader of interface modules built for `backendUrl`, as the build would bake it in;
 * modules loaded through one loader share their state (one token store, one cache). Close it after.
 */
export async function interfaceModules(backendUrl) {
  // Vite belongs to the interface's packages; e2e/ uses the very copy the interface builds with.
  const vitePath = createRequire(join(UI, "package.json")).resolve("vite");
  const { createServer } = await import(pathToFileURL(vitePath).href);
  const previous = process.env.TAVELO_BACKEND_URL;
  process.env.TAVELO_BACKEND_URL = backendUrl;
  try {
    const vite = await createServer({
      root: UI,
      configFile: join(UI, "vite.config.ts"),
      logLevel: "warn",
      appType: "custom",
      server: { middlewareMode: true, hmr: false, ws: false },
      optimizeDeps: { noDiscovery: true, include: [] },
    });
    return {
      /** A module by its path under ui/, such as "backend/index.ts". */
      load: (path) => vite.ssrLoadModule(`/${path}`),
      close: () => vite.close(),
    };
  } finally {
    if (previous === undefined) delete process.env.TAVELO_BACKEND_URL;
    else process.env.TAVELO_BACKEND_URL = previous;
  }
}
