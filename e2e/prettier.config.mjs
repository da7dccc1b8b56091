// The interface's style applies to the browser tests too.
export { default } from "../ui/prettier.config.mjs";
