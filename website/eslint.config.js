export { default } from "velmora-website-lint";
